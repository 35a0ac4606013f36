// The escapes of bytes a terminal would act on.
#include <gtest/gtest.h>

#include "text/visible_bytes.h"

namespace {

TEST(VisibleBytes, ControlBytesAndBytesOfNoCharacterBecomeEscapes) {
  struct Case {
    // The nul case passes its length, 14, because a plain literal would end at the embedded zero
    // byte.
    std::string in;
    // Decides the fate of well-formed multi-byte text: with true the pair c3 a7 stays as it is,
    // with false the same two bytes come out as two escapes.
    bool utf8;
    std::string out;
  } cases[] = {
      {"plain text, tab\tkept", true, "plain text, tab\tkept"},
      {"\x1b]0;title\x07\x1b[2J", true, "\\x1b]0;title\\x07\\x1b[2J"},
      {std::string("nul\0cr\rlf\ndel\x7f", 14), true, "nul\\x00cr\\x0dlf\\x0adel\\x7f"},
      {"back\\slash", true, "back\\slash"},
      {"Fran\xc3\xa7ois \xe2\x82\xac \xf0\x9f\x8c\xb3", true, "Fran\xc3\xa7ois \xe2\x82\xac \xf0\x9f\x8c\xb3"},
      {"Fran\xc3\xa7ois", false, "Fran\\xc3\\xa7ois"},
      {"latin-1 \xe7 cut \xc3", true, "latin-1 \\xe7 cut \\xc3"},
      {"C1 CSI \xc2\x9b" "2J, NBSP \xc2\xa0", true, "C1 CSI \\xc2\\x9b2J, NBSP \xc2\xa0"},
      {"raw C1 \x9b", true, "raw C1 \\x9b"},
      {"overlong \xc0\xaf \xe0\x80\xaf, surrogate \xed\xa0\x80, past \xf4\x90\x80\x80", true,
       "overlong \\xc0\\xaf \\xe0\\x80\\xaf, surrogate \\xed\\xa0\\x80, past \\xf4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string out = text::VisibleBytes(c.in, c.utf8);
    EXPECT_EQ(out, c.out);
    // Read as unsigned, the bytes of kept UTF-8 text are 128 or more and pass; as signed chars
    // they could be negative and fail.
    for (unsigned char b : out) EXPECT_TRUE(b >= 32 || b == '\t') << int(b);
  }
}

}  // namespace
