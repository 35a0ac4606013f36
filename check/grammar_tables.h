// The GEDCOM structure tables the checker judges a document by: for each
// version of the standard (5.5.1, 7.0, 7.1) its records, which structure may
// stand under which and how often, each structure's payload type and the
// values of each enumeration.
//
// The tables are written at build time from the data files in grammar/
// (check/generator/generate_grammar.cpp); nothing here is typed by hand.
#pragma once

#include <cstdint>
#include <string_view>

namespace check::grammar {

enum class Version : uint8_t { k551 = 0, k70 = 1, k71 = 2 };
constexpr int kVersionCount = 3;

// What a structure's payload must be.
enum class Payload : uint8_t {
  kNone,          // no payload at all
  kString,        // any text (empty too)
  kYesOrEmpty,    // "Y" or nothing
  kInteger,       // a non-negative integer
  kEnum,          // one value of its enumeration set
  kEnumList,      // a comma-separated list of values of its set
  kTextList,      // a comma-separated list of texts
  kPointer,       // a pointer to a record of `pointerTo`
  kDate,          // a date value (5.5.1 DATE_VALUE, 7.x DateValue)
  kDateExact,     // an exact date
  kDatePeriod,    // a period (FROM ... TO ...)
  kAge,           // an age at an event
  kTime,          // a time of day
  kPersonalName,  // a personal name, surname between slashes
  kLanguage,      // a language tag (7.x; 5.5.1 names a language from its enumeration)
  kMediaType,     // a media type "type/subtype"
  kUri,           // a URI
  kFilePath,      // a file path or URL
  kLatitude,      // N or S and degrees
  kLongitude,     // E or W and degrees
  kTagDef,        // an extension tag and its URI
};

struct Child {
  uint16_t structure;  // in kStructures
  uint8_t min;         // 0 or 1
  uint8_t max;         // 1, or 0 for any number
};

struct Structure {
  const char* uri;      // the structure's name in the standard's registry
  const char* tag;
  Payload payload;
  int16_t enumSet;      // in kEnumSets, or -1
  const char* pointerTo;  // for kPointer: the tag of the record named
  uint16_t firstChild;  // in kChildren: its substructures, sorted by tag
  uint16_t childCount;
  bool required;        // some substructure has min 1
};

struct EnumSet {
  const char* uri;
  uint16_t first;  // in kEnumValues
  uint16_t count;
  bool anyCase;    // 5.5.1 values, read without regard to case
};

struct VersionTable {
  const char* name;         // "5.5.1", "7.0", "7.1"
  const uint16_t* records;  // structures allowed at level 0, sorted by tag
  uint16_t recordCount;
  const uint16_t* anywhere; // structures allowed under any structure (7.x CONT)
  uint16_t anywhereCount;
};

extern const Structure kStructures[];
extern const uint16_t kStructureCount;
extern const uint16_t kMaxChildCount;  // the most substructures any structure has
extern const Child kChildren[];
extern const uint16_t kChildCount;
extern const EnumSet kEnumSets[];
extern const uint16_t kEnumSetCount;
extern const char* const kEnumValues[];
extern const VersionTable kVersions[kVersionCount];

}  // namespace check::grammar
