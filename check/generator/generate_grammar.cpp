// Writes the checker's grammar tables (check/grammar_tables.h) from the data
// files in grammar/: the substructure, cardinality, payload and enumeration
// tables of the standard's registry, the 5.5.1 data-type definitions (for
// the 5.5.1 enumerations) and the 7.x enumeration values (for their tags).
//
//   generate_grammar GRAMMAR_DIR OUT.cpp
//
// Only the standard's own structures (https://gedcom.io/terms/...) are
// taken; rows of other programs' extensions are left out. A payload type the
// checker does not know stops the build, so that a new table cannot be
// half read.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "https://gedcom.io/terms/";
const char* const kVersionPrefixes[] = {"v5.5.1/", "v7/", "v7.1/"};
const char* const kVersionNames[] = {"5.5.1", "7.0", "7.1"};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "generate_grammar: %s\n", why.c_str());
  std::exit(1);
}

std::vector<std::vector<std::string>> ReadTsv(const fs::path& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path.string());
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> cells;
    size_t at = 0;
    for (;;) {
      size_t tab = line.find('\t', at);
      cells.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Standard(const std::string& uri) { return uri.rfind(kPrefix, 0) == 0; }

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\n')) ++b;
  return s.substr(b);
}

// A YAML field "key: value" at the start of a line, quotes removed.
std::string YamlField(const std::string& text, const std::string& key) {
  size_t at = 0;
  while ((at = text.find(key + ":", at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      size_t end = text.find('\n', at);
      std::string v = Trim(text.substr(at + key.size() + 1, end - at - key.size() - 1));
      if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"')) v = v.substr(1, v.size() - 2);
      return v;
    }
    at += key.size();
  }
  return "";
}

// The values of a 5.5.1 data type defined as "NAME:= [ a | b | c ]", or
// nothing when the type is not such a list.
std::vector<std::string> ListedValues(const std::string& text) {
  size_t open = text.find("```");
  if (open == std::string::npos) return {};
  size_t close = text.find("```", open + 3);
  std::string block = text.substr(open + 3, close - open - 3);
  size_t def = block.find(":=");
  size_t lb = block.find('[', def == std::string::npos ? 0 : def);
  size_t rb = block.find(']', lb == std::string::npos ? 0 : lb);
  if (lb == std::string::npos || rb == std::string::npos) return {};
  if (Trim(block.substr(rb + 1)).size() != 0) return {};  // more definitions follow: not a plain list
  std::vector<std::string> values;
  std::string item;
  auto flush = [&]() {
    std::string v = Trim(item);
    item.clear();
    if (v.empty()) return false;
    for (char ch : v)
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '/')) return false;
    values.push_back(v);
    return true;
  };
  for (size_t i = lb + 1; i < rb; ++i) {
    char ch = block[i];
    if (ch == '|') {
      if (!flush()) return {};
    } else if (ch != '\n') {
      item += ch;
    }
  }
  if (!flush()) return {};
  return values;
}

struct StructureInfo {
  std::string tag;
  std::string payload = "?";
  std::string kind;      // Payload enumerator
  int enumSet = -1;
  std::string pointerTo;
  std::vector<std::tuple<std::string, std::string, int, int>> children;  // tag, uri, min, max
};

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: generate_grammar GRAMMAR_DIR OUT.cpp");
  const fs::path dir = argv[1];

  std::map<std::string, StructureInfo> structures;
  std::vector<std::pair<std::string, std::string>> roots;  // tag, uri (empty superstructure)
  std::map<std::pair<std::string, std::string>, std::pair<int, int>> cards;
  for (const auto& r : ReadTsv(dir / "cardinalities.tsv")) {
    if (r.size() != 3 || !Standard(r[1])) continue;
    // {min:max}, max M for any number (written 0).
    const std::string& cell = r[2];
    const size_t colon = cell.find(':');
    if (cell.size() < 5 || cell.front() != '{' || cell.back() != '}' || colon == std::string::npos)
      Fail("cardinality " + cell);
    const std::string a = cell.substr(1, colon - 1), b = cell.substr(colon + 1, cell.size() - colon - 2);
    auto number = [&](const std::string& t) {
      if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string::npos) Fail("cardinality " + cell);
      return std::stoi(t);
    };
    const int mn = number(a), mx = b == "M" ? 0 : number(b);
    if (mn > 1 || (mx != 0 && mx < std::max(mn, 1))) Fail("cardinality " + cell);
    cards[{r[0], r[1]}] = {mn, mx};
  }
  const auto subs = ReadTsv(dir / "substructures.tsv");
  for (const auto& r : subs) {
    if (r.size() != 3 || !Standard(r[2])) continue;
    structures[r[2]].tag = r[1];
  }
  for (const auto& r : subs) {
    if (r.size() != 3 || !Standard(r[2])) continue;
    if (r[0].empty()) {
      roots.push_back({r[1], r[2]});
      continue;
    }
    if (!Standard(r[0])) continue;
    auto c = cards.find({r[0], r[2]});
    const std::pair<int, int> mm = c == cards.end() ? std::pair<int, int>{0, 0} : c->second;
    structures[r[0]].children.push_back({r[1], r[2], mm.first, mm.second});
  }

  // Tags of enumeration values: an enumeration's own standard tag, or the
  // tag of the structure used as a value.
  std::map<std::string, std::string> valueTag;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir / "enumerations")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string text = ReadAll(f);
    const std::string uri = YamlField(text, "uri"), tag = YamlField(text, "standard tag");
    if (!uri.empty() && !tag.empty()) valueTag[uri] = tag;
  }
  std::map<std::string, std::vector<std::string>> setValues;  // set uri -> value tags
  std::map<std::string, bool> setAnyCase;
  for (const auto& r : ReadTsv(dir / "enumerationsets.tsv")) {
    if (r.size() != 2 || !Standard(r[0])) continue;
    std::string tag;
    if (valueTag.count(r[1])) tag = valueTag[r[1]];
    else if (structures.count(r[1])) tag = structures[r[1]].tag;
    else Fail("no tag for the enumeration value " + r[1]);
    setValues[r[0]].push_back(tag);
    setAnyCase[r[0]] = false;
  }
  std::map<std::string, std::string> structureSet;
  for (const auto& r : ReadTsv(dir / "enumerations.tsv"))
    if (r.size() == 2 && Standard(r[0])) structureSet[r[0]] = r[1];
  // The 5.5.1 enumerations are data types defined as lists of values.
  files.clear();
  for (const auto& e : fs::directory_iterator(dir / "data-types")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    const std::string text = ReadAll(f);
    const std::vector<std::string> values = ListedValues(text);
    if (values.empty()) continue;
    const std::string uri = YamlField(text, "uri");
    setValues[uri] = values;
    setAnyCase[uri] = true;
  }
  // Our own additions: 5.5.1 payloads given as strings whose values the standard lists.
  std::map<std::string, std::string> addedSet;
  for (const auto& r : ReadTsv(dir / "additions-v551.tsv")) {
    if (r.size() != 2) Fail("additions-v551.tsv: a row without two cells");
    std::vector<std::string> values;
    std::string v;
    for (char ch : r[1] + "|") {
      if (ch == '|') {
        values.push_back(v);
        v.clear();
      } else {
        v += ch;
      }
    }
    const std::string set = r[0] + "#values";
    setValues[set] = values;
    setAnyCase[set] = true;
    addedSet[r[0]] = set;
  }
  std::vector<std::string> setOrder;
  std::map<std::string, int> setIndex;
  for (const auto& [uri, values] : setValues) {
    setIndex[uri] = int(setOrder.size());
    setOrder.push_back(uri);
  }

  const std::map<std::string, std::string> kTypes = {
      {"", "kNone"},
      {"Y|<NULL>", "kYesOrEmpty"},
      {"http://www.w3.org/2001/XMLSchema#string", "kString"},
      {"http://www.w3.org/2001/XMLSchema#nonNegativeInteger", "kInteger"},
      {"http://www.w3.org/2001/XMLSchema#Language", "kLanguage"},
      {"http://www.w3.org/2001/XMLSchema#anyURI", "kUri"},
      {"http://www.w3.org/ns/dcat#mediaType", "kMediaType"},
      {kPrefix + "v7/type-Enum", "kEnum"},
      {kPrefix + "v7/type-List#Enum", "kEnumList"},
      {kPrefix + "v7/type-List#Text", "kTextList"},
      {kPrefix + "v7/type-Date", "kDate"},
      {kPrefix + "v7/type-Date#exact", "kDateExact"},
      {kPrefix + "v7/type-Date#period", "kDatePeriod"},
      {kPrefix + "v7/type-Age", "kAge"},
      {kPrefix + "v7/type-Time", "kTime"},
      {kPrefix + "v7/type-Name", "kPersonalName"},
      {kPrefix + "v7/type-FilePath", "kFilePath"},
      {kPrefix + "v7/type-Latitude", "kLatitude"},
      {kPrefix + "v7/type-Longitude", "kLongitude"},
      {kPrefix + "v7/type-TagDef", "kTagDef"},
      {kPrefix + "v5.5.1/type-DATE_VALUE", "kDate"},
      {kPrefix + "v5.5.1/type-DATE_EXACT", "kDateExact"},
      {kPrefix + "v5.5.1/type-DATE_PERIOD", "kDatePeriod"},
      {kPrefix + "v5.5.1/type-AGE_AT_EVENT", "kAge"},
      {kPrefix + "v5.5.1/type-TIME_VALUE", "kTime"},
      {kPrefix + "v5.5.1/type-NAME_PERSONAL", "kPersonalName"},
  };
  for (const auto& r : ReadTsv(dir / "payloads.tsv")) {
    if (r.empty() || !Standard(r[0]) || !structures.count(r[0])) continue;
    StructureInfo& s = structures[r[0]];
    const std::string p = r.size() > 1 ? r[1] : "";
    s.payload = p;
    if (p.size() > 2 && p.front() == '@') {
      const std::string target = p.substr(2, p.size() - 4);  // @<uri>@
      if (!structures.count(target)) Fail("pointer to an unknown record " + target);
      s.kind = "kPointer";
      s.pointerTo = structures[target].tag;
    } else if (kTypes.count(p)) {
      s.kind = kTypes.at(p);
    } else if (setValues.count(p)) {
      s.kind = "kEnum";
      s.enumSet = setIndex[p];
    } else if (p.rfind(kPrefix + "v5.5.1/type-", 0) == 0) {
      s.kind = "kString";  // a 5.5.1 text by another name (PLACE_NAME, NAME_PIECE, ...)
    } else {
      Fail("payload type not known to the checker: " + p + " (of " + r[0] + ")");
    }
    if ((s.kind == "kEnum" || s.kind == "kEnumList") && s.enumSet < 0) {
      if (!structureSet.count(r[0])) Fail("no enumeration set for " + r[0]);
      s.enumSet = setIndex.at(structureSet[r[0]]);
    }
    if (s.kind == "kString" && addedSet.count(r[0])) {
      s.kind = "kEnum";
      s.enumSet = setIndex.at(addedSet[r[0]]);
    }
  }

  // Only structures reachable from some version's records are kept.
  std::vector<std::vector<std::pair<std::string, std::string>>> versionRoots(3);
  for (int v = 0; v < 3; ++v) {
    std::set<std::string> tags;
    for (const auto& [tag, uri] : roots)
      if (uri.rfind(kPrefix + kVersionPrefixes[v], 0) == 0 && tags.insert(tag).second)
        versionRoots[size_t(v)].push_back({tag, uri});
    // 7.1 keeps what it does not define anew from 7.0 (the trailer, CONT).
    if (v == 2)
      for (const auto& [tag, uri] : versionRoots[1])
        if (tags.insert(tag).second) versionRoots[2].push_back({tag, uri});
    std::sort(versionRoots[size_t(v)].begin(), versionRoots[size_t(v)].end());
  }
  std::vector<std::string> order;
  std::map<std::string, int> index;
  std::vector<std::string> queue;
  for (const auto& vr : versionRoots)
    for (const auto& r : vr) queue.push_back(r.second);
  while (!queue.empty()) {
    std::string uri = queue.front();
    queue.erase(queue.begin());
    if (index.count(uri)) continue;
    if (!structures.count(uri)) Fail("unknown structure " + uri);
    StructureInfo& s = structures[uri];
    if (s.payload == "?") Fail("no payload row for " + uri);
    index[uri] = int(order.size());
    order.push_back(uri);
    std::sort(s.children.begin(), s.children.end());
    for (const auto& c : s.children) queue.push_back(std::get<1>(c));
  }
  if (order.size() > 60000) Fail("too many structures");

  std::ofstream out(argv[2]);
  out << "// Written by check/generator/generate_grammar.cpp from grammar/: do not edit.\n";
  out << "#include \"check/grammar_tables.h\"\n\nnamespace check::grammar {\n\n";
  out << "const char* const kEnumValues[] = {\n";
  int valueCount = 0;
  for (const std::string& set : setOrder) {
    out << " ";
    for (const std::string& v : setValues[set]) {
      out << " " << Quote(v) << ",";
      ++valueCount;
    }
    out << "\n";
  }
  out << "};\n\nconst EnumSet kEnumSets[] = {\n";
  int at = 0;
  for (const std::string& set : setOrder) {
    out << "    {" << Quote(set) << ", " << at << ", " << setValues[set].size() << ", "
        << (setAnyCase[set] ? "true" : "false") << "},\n";
    at += int(setValues[set].size());
  }
  out << "};\nconst uint16_t kEnumSetCount = " << setOrder.size() << ";\n\n";
  out << "const Child kChildren[] = {\n";
  int child = 0;
  std::vector<int> firstChild;
  for (const std::string& uri : order) {
    firstChild.push_back(child);
    const StructureInfo& s = structures[uri];
    if (s.children.empty()) continue;
    out << " ";
    for (const auto& c : s.children) {
      out << " {" << index.at(std::get<1>(c)) << ", " << std::get<2>(c) << ", " << std::get<3>(c) << "},";
      ++child;
    }
    out << "\n";
  }
  out << "};\nconst uint16_t kChildCount = " << child << ";\n\n";
  out << "const Structure kStructures[] = {\n";
  for (size_t i = 0; i < order.size(); ++i) {
    const StructureInfo& s = structures[order[i]];
    bool required = false;
    for (const auto& c : s.children) required = required || std::get<2>(c) == 1;
    out << "    {" << Quote(order[i]) << ", " << Quote(s.tag) << ", Payload::" << s.kind << ", " << s.enumSet << ", "
        << Quote(s.pointerTo) << ", " << firstChild[i] << ", " << s.children.size() << ", "
        << (required ? "true" : "false") << "},\n";
  }
  size_t maxChildren = 0;
  for (const std::string& uri : order) maxChildren = std::max(maxChildren, structures[uri].children.size());
  out << "};\nconst uint16_t kStructureCount = " << order.size() << ";\n";
  out << "const uint16_t kMaxChildCount = " << maxChildren << ";\n\n";
  for (int v = 0; v < 3; ++v) {
    out << "static const uint16_t kRecords" << v << "[] = {";
    for (const auto& [tag, uri] : versionRoots[size_t(v)])
      if (tag != "CONT") out << index.at(uri) << ", ";
    out << "};\nstatic const uint16_t kAnywhere" << v << "[] = {";
    int anywhere = 0;
    for (const auto& [tag, uri] : versionRoots[size_t(v)])
      if (tag == "CONT") {
        out << index.at(uri) << ", ";
        ++anywhere;
      }
    if (anywhere == 0) out << "0";
    out << "};\n";
  }
  out << "\nconst VersionTable kVersions[kVersionCount] = {\n";
  for (int v = 0; v < 3; ++v) {
    int records = 0, anywhere = 0;
    for (const auto& r : versionRoots[size_t(v)]) (r.first == "CONT" ? anywhere : records)++;
    out << "    {\"" << kVersionNames[v] << "\", kRecords" << v << ", " << records << ", kAnywhere" << v << ", "
        << anywhere << "},\n";
  }
  out << "};\n\n}  // namespace check::grammar\n";
  if (!out) Fail("cannot write " + std::string(argv[2]));
  (void)valueCount;
  return 0;
}
