// Where the door draws and in which colours: every text attribute by its role, and the anchor
// rows and columns of the main screen and of the operations' boxes. Other positions derive from
// these anchors. Rows and columns count from 1; od_set_cursor takes the row first.
#pragma once

namespace door::layout {

// Attributes: background times 16 plus foreground (8 to 15 the bright ones); 128 more blinks.
// Roles that share a value keep their own names, so that one can change without the other.
namespace attr {

// The main screen.
inline constexpr int kTitle = 79;           // white on red: the program title
inline constexpr int kNotice = 113;         // blue on light grey: the product notice line
inline constexpr int kBar = 112;            // black on light grey: options not highlighted
inline constexpr int kHighlight = 31;       // white on blue: the highlighted option
inline constexpr int kQuickReference = 48;  // black on cyan: the quick-reference line
inline constexpr int kLabel = 15;           // white on black: the panel's labels
inline constexpr int kValue = 3;            // cyan on black: the panel's values
inline constexpr int kResting = 127;        // white on light grey: left while the door waits
inline constexpr int kChatSysop = 14;       // yellow on black: the sysop's typing in chat
inline constexpr int kChatCaller = 15;      // white on black: the caller's typing in chat

// The pop-up boxes of the search prompt and of RESET.
inline constexpr int kBoxFrame = 52;  // red on cyan
inline constexpr int kBoxText = 113;  // blue on light grey
inline constexpr int kTyping = 112;   // black on light grey: the search string as it is typed
inline constexpr int kBoxErase = 1;   // blue on black: the box's rows blanked

// The search.
inline constexpr int kResult = 15;      // white on black: matching lines and the rows cleared
inline constexpr int kCount = 14;       // yellow on black: match counter and end-of-list texts
inline constexpr int kLooking = 143;    // blinking white on black: "LOOKING..." and its blanking
inline constexpr int kPagePrompt = 10;  // light green on black
inline constexpr int kListError = 79;   // white on red: a list that cannot be opened

// HELP.
inline constexpr int kHelpPage = 30;  // yellow on blue

// The list chooser.
inline constexpr int kChooserBox = 49;   // blue on cyan: frame and names not marked
inline constexpr int kChooserMark = 48;  // black on cyan: cursor block, mark and marked names
inline constexpr int kChooserMore = 62;  // yellow on cyan: the "more" message in the border
inline constexpr int kChooserKeys = 3;   // cyan on black: the text of the special keys
inline constexpr int kChooserErase = 7;  // light grey on black: the chooser's rows blanked

}  // namespace attr

inline constexpr int kScreenColumns = 80;

// Row 1: the title, then the menu bar (or the notice line) to the end of the row.
inline constexpr int kTitleRow = 1;
inline constexpr int kTitleColumn = 1;
inline constexpr int kTitleWidth = 20;
inline constexpr int kBarRow = kTitleRow;
inline constexpr int kBarColumn = kTitleColumn + kTitleWidth;
inline constexpr int kBarWidth = kScreenColumns - kBarColumn + 1;

// Row 2: the quick-reference line, whose key hint starts at column 47. The cursor rests on it
// while the door waits for a key.
inline constexpr int kQuickRow = 2;
inline constexpr int kQuickColumn = 1;
inline constexpr int kHintColumn = 47;
inline constexpr int kRestColumn = 45;

// The status panel: a label and a value on each of five rows.
inline constexpr int kPanelRow = 4;
inline constexpr int kLabelColumn = 3;
inline constexpr int kValueColumn = 15;
inline constexpr int kNameRow = kPanelRow;
inline constexpr int kPhoneRow = kPanelRow + 1;
inline constexpr int kAddressRow = kPanelRow + 2;
inline constexpr int kSearchRow = kPanelRow + 3;
inline constexpr int kMatchesRow = kPanelRow + 4;
inline constexpr int kValueWidth = 28;    // rows of name, phone, address and search string
inline constexpr int kMatchesWidth = 45;  // the MATCHES row

// The work area under the quick-reference line, where the operations draw.
inline constexpr int kWorkTopRow = kQuickRow + 1;
inline constexpr int kWorkBottomRow = 23;

// The search: "LOOKING..." on the MATCHES row; under the panel a row of messages, the local
// system error, eleven results and the page prompt.
inline constexpr int kLookingColumn = kValueColumn + 5;
inline constexpr int kMessageRow = kMatchesRow + 1;
inline constexpr int kSystemErrorRow = kMessageRow + 1;
inline constexpr int kFirstResultRow = kSystemErrorRow + 1;
inline constexpr int kResultsPerPage = 11;
inline constexpr int kPagePromptRow = kFirstResultRow + kResultsPerPage;

// The search prompt's box, and the RESET box: three rows from the work area's top.
inline constexpr int kBoxRow = kWorkTopRow;
inline constexpr int kBoxWidth = 50;
inline constexpr int kPromptBoxColumn = kBarColumn;
inline constexpr int kResetBoxColumn = 31;

// HELP: a framed page over the whole work area.
inline constexpr int kHelpColumn = kValueColumn;

// The list chooser: a framed box of one board row each under its top border, and the special
// keys on the left.
inline constexpr int kChooserRow = kWorkTopRow;
inline constexpr int kChooserColumn = 28;
inline constexpr int kChooserWidth = 31;
inline constexpr int kChooserPageRows = 19;
inline constexpr int kChooserCursorColumn = kChooserColumn + 1;
inline constexpr int kChooserMarkColumn = kChooserColumn + 2;
inline constexpr int kChooserNameColumn = kChooserColumn + 3;
inline constexpr int kChooserKeysRow = 12;
inline constexpr int kChooserKeysColumn = 1;

}  // namespace door::layout
