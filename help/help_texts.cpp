// The help pages. Lines longer than 50 characters are a fault of the texts
// (a test goes over them all); shorter ones are padded when drawn, except on
// the Level page, whose lines are drawn as they stand.
#include "help/help_texts.h"

namespace help {
namespace {

// ---- Main menu -------------------------------------------------------------

const HelpPage kMainMenuPage{
    "[ Main Menu Help]", 42, 8,
    {
        "",
        " Move to a menu item with the mouse or with the",
        " arrow keys.",
        "",
        " ENTER or the left mouse button opens the",
        " pull-down menu of the highlighted heading and",
        " selects the highlighted item.",
        "",
        " ESC or the right mouse button leaves Pelorin.",
        "",
        " F1 on a heading or an item shows its help.",
        "",
        "",
    }};

// The initializer gives the title, the title's column, the screen row of the first line and the
// lines. ShowHelpPage draws one line per row without checking the bottom, so the row and the
// number of lines go together: 13 lines from row 8 end in row 20, just above the frame in row 21.
// An added line needs another one taken out, or it is drawn over the frame.
const HelpPage kLoadPage{
    "[ Load GedCom Help ]", 42, 8,
    {
        "",
        " Pelorin works from a directory of your choice.",
        " Work files go beside the file, in its own",
        " directory (if it can be written; else here).",
        "",
        " Load first lists every file with the extension",
        " .GED in the current directory.",
        "",
        " A file in another directory is loaded through",
        " the directory list (F1 there lists its keys),",
        " or by typing the full path and file name into",
        " the name field at the bottom of the list.",
        "                     < more... >",
    }};

// Second and last page of kLoad. It appears after any key but ESC on kLoadPage, the right mouse
// button included, because the topic's rule is kEscEnds.
const HelpPage kLoadCharactersPage{
    "[ Load GedCom Help ]", 42, 8,
    {
        " Pelorin reads the file's characters in the set",
        " its header's 1 CHAR line names (UTF-8, ANSEL,",
        " ANSI, IBMPC, MACINTOSH, ASCII), unless the bytes",
        " say otherwise; UTF-16 files are saved back as",
        " UTF-16. The set in use shows on the bottom line.",
        "",
        " An ANSI file's code page is guessed from its",
        " bytes and named as the file loads. To choose",
        " another, set PELORIN_CHARSET:",
        "     PELORIN_CHARSET=CP1250 pelorin",
        " (any single-byte set that iconv -l lists).",
        " Characters the set cannot hold are refused.",
        "",
    }};

// What the main menu shows for heading 1, item 7. The four empty lines at the top are the layout:
// they put the text in rows 12 and 14 of the window. The blanks after the text bring the first of
// these lines to the full 50 characters, which padding would do as well.
const HelpPage kDirectoryPage{
    "[ Directory Help]", 42, 8,
    {
        "",
        "",
        "",
        "",
        "  PRESS F1 AT THE DIRECTORY TO SEE A LIST OF      ",
        "",
        "  DIRECTORY FUNCTIONS.                            ",
        "",
        "",
        "",
        "",
        "",
        "",
    }};

// A topic of its own, kDirectoryFunctions, and not a second page of kDirectory: closing
// kDirectoryPage does not lead here. The explanations start in a fixed column, so the continuation
// lines carry leading blanks that have to move along if that column changes.
const HelpPage kDirectoryFunctionsPage{
    "[ Directory Help]", 42, 8,
    {
        " Arrow keys, PgUp, PgDn,",
        " Home, End    move the highlight",
        " ENTER        open the directory or choose the",
        "              file highlighted",
        " Mouse click  the same for the name clicked",
        " ..           the directory above",
        " F3           sort by extension / by name",
        " Typing       a file name or a path; ENTER then",
        "              opens or chooses what was typed",
        " Backspace    takes back a typed character",
        " ESC or the",
        " right button leave without a choice",
        "",
    }};

// Shown for heading 2, item 1 of the main menu. The title's column is set by hand for each page:
// these 21 characters from column 40 end in column 60, about the middle of a window that spans
// columns 25 to 77. A title of another length needs another column.
const HelpPage kAbortChangesPage{
    "[ Abort Changes Help]", 40, 8,
    {
        "",
        " Abort erases the current work file (.WRK) and",
        " its index files, and with them every change",
        " made since the last Save, Save As or Abort.",
        "",
        " The GEDCOM file itself is not touched.",
        "",
        " Pelorin cannot undo an Abort. A file recovery",
        " tool may or may not bring back the erased",
        " .WRK file.",
        "",
        "",
        "",
    }};

// Shared by two topics: it is the first page of both kSaveGedcom and kSaveAs, so its text has to
// suit either command, and a change here shows in both.
const HelpPage kSavePage{
    "[ Save Help ]", 45, 8,
    {
        "",
        " Every change is saved at once in the external",
        " work file. The GEDCOM file is not changed until",
        " you use Save GEDCOM.",
        "",
        " Pelorin makes no backup copy. Save is",
        " permanent; Abort concerns only the .WRK files.",
        "",
        " Always keep a backup copy of the GEDCOM file",
        " as it was before editing.",
        "",
        " GEDCOM file writes the loaded file where it is;",
        " one changed on disk meanwhile is asked about.",
    }};

// Follows kSavePage in the topic kSaveGedcom. That topic's rule is kAlwaysOn, so this page comes
// up even when the first one was closed with ESC or the right mouse button.
const HelpPage kSaveGedcomPage{
    "[ Save GedCom Help]", 41, 8,
    {
        "",
        " Make a backup copy first. Some programs that",
        " read GEDCOM do not follow the standard and may",
        " refuse a file enriched with Pelorin.",
        "",
        " Every Save ends the editing of the file.",
        "",
        " Keep the unedited GEDCOM file in a separate",
        " directory or on a removable disk: most",
        " programs drop some of the data when they",
        " import and export.",
        "",
        "",
    }};

// Follows kSavePage in the topic kSaveAs, again whatever key closed the first page. The paragraph
// on keeping the unedited file is repeated from kSaveGedcomPage, so a change of that advice
// belongs in both places.
const HelpPage kSaveAsPage{
    "[ Save As.. Help]", 42, 8,
    {
        "",
        " Save As saves the loaded file under any valid",
        " Linux file name (or path) you type.",
        "",
        " Every Save ends the editing of the file.",
        "",
        " Keep the unedited GEDCOM file in a separate",
        " directory or on a removable disk: most",
        " programs drop some of the data when they",
        " import and export.",
        "",
        "",
        "",
    }};

// First page of kMenuFamilyReport; kFamilyReportPage comes second, whatever key is pressed, and is
// also the only page of the editor's own topic kFamilyReport. The lines on PELORIN_PRINTER stand
// in both pages and have to agree.
const HelpPage kMenuFamilyReportPage{
    "[ Family Report Help]", 40, 8,
    {
        " From the main menu: load a GEDCOM file, leave",
        " the editor with ESC or the right mouse button,",
        " choose Print Reports, then Pelorin Family",
        " Report, and enter the family's cross-reference",
        " label (for example F23@). The printer (IBM or",
        " EPSON compatible) must be on.",
        "",
        " To print to a disk file instead, set",
        " PELORIN_PRINTER to the file's name before you",
        " start Pelorin; reports are added to its end.",
        " Print the file later with the lp command.",
        " Unset, reports go to the file LPT1.PRN.",
        "                     < more... >",
    }};

// ---- Editor topics -----------------------------------------------------------

const HelpPage kFamilyReportPage{
    "[ Family Report Help]", 40, 8,
    {
        " From the editor: bring a FAMily structure onto",
        " the screen with PgDn, PgUp, GoTo or Search, or",
        " highlight any line that contains \"@F\" (the",
        " message line then shows \"F9=FAM Report\").",
        " Switch on the printer and press F9.",
        "",
        "",
        " To print to a disk file instead, set",
        " PELORIN_PRINTER to the file's name before you",
        " start Pelorin; reports are added to its end.",
        " Print the file later with the lp command.",
        " Unset, reports go to the file LPT1.PRN.",
        "",
    }};

// The only page here that sets the last two fields: false turns padding off and 7 is the screen
// row drawn on black, which is the row of the first line. Without padding the black strip is only
// as wide as the text, so the two blanks at the end of the warning count: its 48 characters cover
// columns 27 to 74. Moving the first row means moving the black row with it. The 14 lines from row
// 7 also end in row 20.
const HelpPage kLevelPage{
    "[ Level Help ]", 44, 7,
    {
        " **NEVER ADD A LEVEL 0 RECORD TO A STRUCTURE**  ",
        "",
        " The level is the number at the",
        " left margin of each line.",
        " A level 0 line starts a structure:",
        "   0 @I21@ INDI",
        " is the structure of individual I21.",
        " A level 1 line such as",
        "   1 NAME Given Names /SURNAME/",
        " belongs to the level 0 line above it.",
        " Every higher level belongs to the",
        " lines above it. The first line of a",
        " structure must have a lower level",
        " than every other line in it.",
    },
    false, 7};

// The carets mark the word NAME in the line above them: both begin after five blanks, so the two
// lines have to be shifted together.
const HelpPage kTagPage{
    "[ Tag Help ]", 45, 8,
    {
        "",
        " The tag is the first word after the level:",
        "   1 NAME John /Smith/",
        "     ^^^^",
        " A lineage-linked tag carries a cross-reference",
        " label:  0 @I21@ INDI",
        " INDI is the tag and I21 the label.",
        "",
        " Only tags defined in the GEDCOM standard may",
        " be used. The insert functions (F3, F7) supply",
        " valid levels and tags.",
        "",
        "",
    }};

// Choice 3 of the editor's topic menu. As a topic of one page it closes on whatever key
// ShowHelpPage returns, and the page-break rule is not asked.
const HelpPage kMovingPage{
    "[ Moving Help ]", 43, 8,
    {
        "",
        " The arrow keys or the mouse move about the edit",
        " screen. PgDn goes to the next screen; PgUp goes",
        " back to the previous structure of the chain.",
        " F5 chains to a given FAMily or INDIvidual.",
        "",
        " ESC or the right mouse button leaves the editor.",
        "",
        " Changes stay in the work file and are there",
        " again when the same GEDCOM file is loaded,",
        " unless Save GEDCOM or Abort Changes is used.",
        "",
        "",
    }};

// First of the four pages of kAddIns. The empty lines before the prompt push it down to row 20,
// the last row inside the frame; the next two pages do the same, so the prompt stays in place as
// the reader goes on. The prompt names ENTER, but under kEscEnds any key other than ESC turns the
// page.
const HelpPage kAddInsPage1{
    "[ Add/Ins Help ]", 43, 8,
    {
        "",
        " Information is added in three ways:",
        "   by editing a line,",
        "   by continuing a line (F2),",
        "   by inserting a line (F3).",
        "",
        " For F2 and F3, first put the cursor on the",
        " line above the place where the new line is to",
        " go.",
        "",
        "",
        "",
        "        <ESC quits, ENTER continues>",
    }};

// Keeps the title and column of the two pages after it, so that only the text seems to change
// between them. ESC here ends the topic and skips pages 3 and 4.
const HelpPage kAddInsPage2{
    "[ Add/Ins Help continued ]", 39, 8,
    {
        "",
        " Event lines and their details come from the",
        " starred EVEN selection.",
        "",
        " Example: to add a place to a birth,",
        "   put the cursor on the BIRT line,",
        "   press F3,",
        "   choose the EVEN selection,",
        "   then choose PLAC.",
        "",
        "",
        "",
        "        <ESC quits, ENTER continues>",
    }};

// The last page of this topic with a prompt, since it is the last one that another page follows.
const HelpPage kAddInsPage3{
    "[ Add/Ins Help continued ]", 39, 8,
    {
        "",
        " Every starred tag has a selection screen of",
        " its own.",
        "",
        " Typed data is taken only when ENTER is",
        " pressed, so F2 at the end of typing does not",
        " work: press ENTER first, then continue the",
        " line.",
        "",
        " Some tags take no data.",
        "",
        "",
        "        <ESC quits, ENTER continues>",
    }};

// Ends the topic, so it has no prompt: ESC and ENTER both just close it. The escaped quotes count
// as one character each on the screen, which matters when a line is measured against the limit of
// 50.
const HelpPage kAddInsPage4{
    "[ Add/Ins Help continued ]", 39, 8,
    {
        "",
        " Tags that take no data are \"header\" tags: they",
        " announce the detail lines below them.",
        "",
        "   1 BIRT",
        "   2 DATE 1 July, 1867",
        "   2 PLAC York, Upper Canada",
        "",
        " The EVEN selection offers these header tags.",
        "",
        "",
        "",
        "",
    }};

// Choice 5 of the editor's topic menu. The text names keys and effects that are carried out
// elsewhere, so it has to be changed along with the delete and undo functions.
const HelpPage kDeletePage{
    "[ Delete Help ]", 44, 8,
    {
        "",
        " F4 deletes the line under the cursor together",
        " with its subordinate lines, the lines below it",
        " with higher levels:",
        "",
        " on a level 0 line everything down to the next",
        " level 0 structure,",
        " on a level 1 line everything down to the next",
        " level 1 line.",
        "",
        " Use with care: Ctrl-Z brings the lines back.",
        "",
        "",
    }};

// First page of kGoTo. Its rule is kEscOrRightEnds, so the right mouse button ends the help here
// as ESC does, while in kAddIns that button would turn the page.
const HelpPage kGoToPage1{
    "[ GoTo Help ]", 45, 8,
    {
        "",
        " F5 shows the structure whose cross-reference",
        " label is typed into the GoTo window (for",
        " example I21). It works only for structures",
        " with labels.",
        "",
        " Ctrl-PgUp goes to the start of the file.",
        "",
        " When the current line holds a label, the GoTo",
        " window offers it: ENTER shows that structure.",
        "",
        "",
        " < Enter for GoTo Chain link Help; ESC to Exit >",
    }};

// Shown after kGoToPage1 unless ESC or the right mouse button closed that page. The figure of 49
// links is plain text and does not follow the list's real size by itself.
const HelpPage kGoToPage2{
    "[ GoTo Chain link (ALT-F5) ]", 39, 8,
    {
        "",
        " Alt-F5 lists all links of the current chain.",
        " The arrow keys or the mouse move through it;",
        " ENTER or the left mouse button shows the",
        " structure; ESC or the right mouse button leaves",
        " without a choice.",
        "",
        " With more than 49 links, the \"* Next List\"",
        " item at the end of the list shows the next",
        " part.",
        "",
        " Alt-F5 neither adds to the chain nor takes",
        " from it.",
    }};

// Choice 7 of the editor's topic menu, a single page. The title names both keys, so a new key
// assignment touches the title, and with it perhaps the column, as well as the text.
const HelpPage kSearchPage{
    "[ Search Help F6/ALT-F6]", 40, 8,
    {
        "",
        " Search looks for a keyword and moves the",
        " display to the first structure that contains",
        " it. F6 searches from the next line, Alt-F6",
        " from the start of the file.",
        "",
        " The display does not move when the keyword is",
        " not found.",
        "",
        " A lineage-linked structure can be searched for",
        " too, but GoTo (F5) is faster.",
        "",
        "",
    }};

// First page of kAddStructure. Under kEscEnds only ESC stops here, and the right mouse button goes
// on to the second page like any other key.
const HelpPage kAddStructurePage1{
    "[ Add New Structure Help ]", 39, 8,
    {
        "",
        " F7 offers a list of level 0 structures that",
        " can be added to the file. To add to an",
        " existing structure use the insert function",
        " (F3).",
        "",
        " Pelorin gives a new INDIvidual structure a",
        " cross-reference number. Link it to a family",
        " with FAMC and FAMS lines:",
        "   1 FAMS @F123@",
        "   1 FAMC @F37@",
        "",
        "         <ESC Quits; ENTER Continues>",
    }};

// Last page of kAddStructure. The empty lines at the end fill the page to 13 lines, so that it
// covers the same rows 8 to 20 as the first one.
const HelpPage kAddStructurePage2{
    "[ Add New Structure Help ]", 39, 8,
    {
        "",
        " SPACE marks and unmarks the tags wanted in the",
        " new structure. Tags irrelevant to it only",
        " clutter the file.",
        "",
        " Starred tags such as the EVEN selection have",
        " selection windows of their own, reached by",
        " marking the tag with SPACE.",
        "",
        "",
        "",
        "",
        "",
    }};

// ---- The function key summary --------------------------------------------------
// Key names in a column of 10, then the text.

const HelpPage kKeysPage1{
    "[ Function Key Summary ]", 39, 7,
    {
        "ESC       Get out of just about anywhere.",
        "F1        Help Screens.",
        "F2        CONTinue record.",
        "F3        Insert record using template.",
        "F4        Delete record.",
        "F5        GoTo any \"@\" referenced structure/Link.",
        "F6        Search/replace forward only. Search/link",
        "F10       View the template of the structure.",
        "F7        Add a new structure using template.",
        "F8        Shell (type exit to come back).",
        "F9        Print Report (when displayed).",
        "PgUp      Drop link from chain and back 1 struct.",
        "PgDn      Forward 1 page. link structure to chain.",
        "      < ESC to exit. ENTER to continue >          ",
    }};

// Like the first summary page it starts in row 7 and uses all 14 rows inside the frame, so a new
// key needs a line freed elsewhere. The Alt-C line has the full 50 characters and reaches column
// 76, next to the frame; anything longer would be cut when drawn.
const HelpPage kKeysPage2{
    "[ more Function Key Summary ]", 37, 7,
    {
        "Alt-F5    Select from chained structures.",
        "Alt-F6    perform full file search until found.",
        "Alt-I     Select structure from list of persons.",
        "Alt-F     Select structure from list of families.",
        "Alt-C     Check the file, list and go to problems.",
        "Ctl-PgUp  Reset editor. Clear chain.",
        "",
        "Alt       Shows alternate function key commands",
        "          at bottom Prompt Bar.",
        "F12       Shows the Alt key bar too.",
        "Ctrl-Z    Undo the last change, also after the",
        "          program was stopped. Ctrl-Y redoes it;",
        "          a new change drops what was undone.",
        "          Ctrl-Z also brings back dropped typing.",
    }};

// Ties a topic to its pages and to the rule for going from one to the next. The pages are held by
// address, which stays good because they are constants that live as long as the program.
struct TopicEntry {
  HelpTopic topic;
  HelpTopicText text;
};

// The one table behind TopicText and AllTopics, built on the first call and unchanged afterwards,
// so references into it stay valid. A new topic needs an entry here to be found. Entries without a
// rule have a single page, for which ShowHelp never asks one. The order matters twice: the first
// entry is TopicText's fallback, and AllTopics lists the topics as they stand here.
const std::vector<TopicEntry>& Topics() {
  static const std::vector<TopicEntry> topics{
      {HelpTopic::kMainMenu, {{&kMainMenuPage}}},
      {HelpTopic::kLoad, {{&kLoadPage, &kLoadCharactersPage}, PageBreak::kEscEnds}},
      {HelpTopic::kDirectory, {{&kDirectoryPage}}},
      {HelpTopic::kDirectoryFunctions, {{&kDirectoryFunctionsPage}}},
      {HelpTopic::kAbortChanges, {{&kAbortChangesPage}}},
      {HelpTopic::kSaveGedcom, {{&kSavePage, &kSaveGedcomPage}, PageBreak::kAlwaysOn}},
      {HelpTopic::kSaveAs, {{&kSavePage, &kSaveAsPage}, PageBreak::kAlwaysOn}},
      {HelpTopic::kMenuFamilyReport, {{&kMenuFamilyReportPage, &kFamilyReportPage}, PageBreak::kAlwaysOn}},
      {HelpTopic::kLevel, {{&kLevelPage}}},
      {HelpTopic::kTag, {{&kTagPage}}},
      {HelpTopic::kMoving, {{&kMovingPage}}},
      {HelpTopic::kAddIns, {{&kAddInsPage1, &kAddInsPage2, &kAddInsPage3, &kAddInsPage4}, PageBreak::kEscEnds}},
      {HelpTopic::kDelete, {{&kDeletePage}}},
      {HelpTopic::kGoTo, {{&kGoToPage1, &kGoToPage2}, PageBreak::kEscOrRightEnds}},
      {HelpTopic::kSearch, {{&kSearchPage}}},
      {HelpTopic::kAddStructure, {{&kAddStructurePage1, &kAddStructurePage2}, PageBreak::kEscEnds}},
      {HelpTopic::kFamilyReport, {{&kFamilyReportPage}}},
      {HelpTopic::kKeys, {{&kKeysPage1, &kKeysPage2}, PageBreak::kEscOrRightEnds}},
  };
  return topics;
}

}  // namespace

// Searches the table from the front, so of two entries for one topic the first would win. The
// result refers into the static table and needs no copy.
const HelpTopicText& TopicText(HelpTopic topic) {
  for (const TopicEntry& e : Topics())
    if (e.topic == topic) return e.text;
  // A topic without an entry gets the main menu's help, the first in the table, so the caller has
  // pages to show in any case.
  return Topics().front().text;
}

// Collects the topics from the table once, on the first call, so the list cannot drift from what
// TopicText finds. It holds topics the editor's menu does not offer too, such as kMainMenu and
// kLoad.
const std::vector<HelpTopic>& AllTopics() {
  static const std::vector<HelpTopic> all = [] {
    std::vector<HelpTopic> v;
    for (const TopicEntry& e : Topics()) v.push_back(e.topic);
    return v;
  }();
  return all;
}

// Turns the 1-based number picked in ShowHelpTopicMenu into a topic: choice 6 reads kByChoice[5],
// kGoTo. Only the number is passed on, so this order has to match the order of the words in
// kTopicChoices.
HelpTopic TopicOfChoice(int choice) {
  static const HelpTopic kByChoice[] = {
      HelpTopic::kLevel,  HelpTopic::kTag,    HelpTopic::kMoving,       HelpTopic::kAddIns,
      HelpTopic::kDelete, HelpTopic::kGoTo,   HelpTopic::kSearch,       HelpTopic::kAddStructure,
      HelpTopic::kFamilyReport, HelpTopic::kKeys,
  };
  // The 10 is the length of kByChoice and has to grow with it. A number outside 1 to 10 gives the
  // key summary, the same as choice 10, and keeps the index below within the array.
  if (choice < 1 || choice > 10) return HelpTopic::kKeys;
  return kByChoice[choice - 1];
}

}  // namespace help
