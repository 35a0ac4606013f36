// F7: adds a new individual, family or submitter built from template rows
// that the user tags, under a fresh cross-reference label, and shows it.
//
// The label: one above the greatest number among the labels of its kind
// (the index's labels for individuals and families, the level-0 "0 @S"
// lines for submitters), checked not to be in use. The place: after the
// last line of the live structure that carries that greatest label; with
// none, before "0 TRLR". The "0 @S" lines and the trailer are found without
// reading the document where the import's notes and the lines added since
// tell them (store/level0_landmarks.h), else by a walk of the chain.
// Nothing is written until the user has chosen
// everything; ESC at any step adds nothing.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

void AddStructure(EditorState& ed, int& row);  // F7

// ---- The pieces, for their tests --------------------------------------------

// The number of a label of kind `kind` ('I', 'F', 'S'): the digits after its
// first character up to its "@" (or its end, for a label an older import cut
// short), read as a 64-bit number. Nothing when the label is of another
// kind, has no digits or anything else there, or does not fit.
std::optional<int64_t> LabelNumberOf(std::string_view label, char kind);

// What the labels of one kind in use tell about the next one: the greatest
// number, and the labels an older import cut short (without their "@"),
// any of which may stand for a longer label.
struct LabelSurvey {
  int64_t greatest = 0;
  std::unordered_set<std::string> cut;
  // Counts the label in; returns its number (LabelNumberOf).
  std::optional<int64_t> Add(std::string_view label, char kind);
};

// The first label of kind `kind` ("I22@") numbered above every label of
// the survey that no cut label stands for (as the start of it). Empty when
// it would be longer than maxLength.
std::string FreshLabel(const LabelSurvey& survey, char kind, size_t maxLength);
std::string FreshLabel(const std::vector<std::string>& labels, char kind, size_t maxLength);

}  // namespace editor
