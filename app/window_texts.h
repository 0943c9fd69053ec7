// The windows' own texts, written once for both front-ends: captions, hints, titles, filters.
#pragma once

#include "quarnel_version.h"

namespace quarnel {

inline constexpr char kCaption[] =
    "Quarnel - Version " QUARNEL_VERSION " - made by the Quarnel team, 2026";
inline constexpr char kClosingAfterTheRun[] = "Quarnel closes when the run under way has ended ...";

// The main window's layout, in pixels at 96 DPI, for both windows.
inline constexpr int kWindowWidth = 682;
inline constexpr int kWindowHeight = 481;
// The smallest the window's inside may be made: room for the toolbar, three lines of the log,
// and the status bar's count ("100000 of 100000"), bar and Cancel.
inline constexpr int kMinimumWidth = 420;
inline constexpr int kMinimumHeight = 200;
inline constexpr int kToolBarHeight = 30;
inline constexpr int kStatusBarHeight = 19;
inline constexpr int kLineHeight = 16;  // a line of the log
inline constexpr int kFontPixels = 13;  // the window's font and the log's

// The menus and the toolbar; a hint is "tooltip|status-bar text".
inline constexpr char kFileMenu[] = "&File";
inline constexpr char kFileMenuHint[] = "File related commands";
inline constexpr char kUnpackItem[] = "&Unpack viv file ...";
inline constexpr char kUnpackHint[] = "Unpack|Unpack a Viv file";
inline constexpr char kPackItem[] = "&Pack file (Idx->Viv)";
inline constexpr char kPackHint[] = "Pack|Pack extracted files to Viv file";
inline constexpr char kLookInsideItem[] = "&Look inside ...";
inline constexpr char kLookInsideHint[] =
    "Look inside|Open an archive to see its members, without unpacking it";
inline constexpr char kExtractItem[] = "Ex&tract selected ...";
// The member menu's own commands, with the view's keys for them.
inline constexpr char kOpenMemberItem[] = "&Open\tEnter";
inline constexpr char kRenameMemberItem[] = "&Rename\tF2";
inline constexpr char kDeleteMembersItem[] = "&Delete\tDel";
inline constexpr char kAddFilesItem[] = "&Add files ...";
inline constexpr char kAddFilesHint[] =
    "Add files|Add a file to the archive open, under its own name";
inline constexpr char kAddFilesTitle[] = "Select the file to add to the archive ...";
inline constexpr char kAllFilesFilter[] = "All files (*)|*";
inline constexpr char kFileTypesItem[] = "File &types ...";
inline constexpr char kFileTypesHint[] = "File types|Whether .big and .viv files open with Quarnel";
inline constexpr char kFileTypesTitle[] = "File types";
inline constexpr char kFileTypesText[] =
    "Quarnel can open .big and .viv files when they are double-clicked, and offer \"Unpack "
    "here\" beside Open, for you alone; a shortcut in the Start menu comes with it.";
inline constexpr char kFileTypesCheck[] = "Open .big and .viv files with Quarnel";
inline constexpr char kFileTypesFailed[] =
    "The file types could not be changed: the registry or the Start menu refused.";
inline constexpr char kFindItem[] = "&Find in members ...";
inline constexpr char kFindHint[] = "Find|Show only the members whose bytes hold a text";
inline constexpr char kFindTitle[] = "Find in members";
inline constexpr char kFindLabel[] =
    "The text the members hold, letters in any case (empty: every member again):";
inline constexpr char kFindFailed[] = "*** ERROR: The members could not be searched!";
inline constexpr char kFindCancelled[] = "*** CANCELLED: stopped by the user; every member shows.";
inline constexpr char kCompareItem[] = "&Compare with ...";
inline constexpr char kCompareHint[] =
    "Compare|Show how another archive differs from this one as saved: members added, removed, "
    "changed and moved";
inline constexpr char kCompareTitle[] = "Select the archive to compare with ...";
inline constexpr char kCompareFailed[] = "*** ERROR: The archives could not be compared!";
inline constexpr char kChangedOnlyItem[] = "Only the &differences";
inline constexpr char kChangedOnlyHint[] =
    "Only the differences|While comparing, show only the members the two archives differ in";
inline constexpr char kEndCompareItem[] = "&End the comparison";
inline constexpr char kEndCompareHint[] =
    "End the comparison|Show this archive's members alone again, to edit them";
inline constexpr char kNoEditWhileComparing[] =
    "The view compares two archives: end the comparison to edit this one.";
inline constexpr char kOverlayItem[] = "Look inside a fol&der ...";
inline constexpr char kOverlayHint[] =
    "Look inside a folder|Show the member names more than one archive of a folder holds, and "
    "whose copy a game reads";
inline constexpr char kOverlayTitle[] = "Select the game folder whose archives to look inside ...";
inline constexpr char kOverlayFailed[] = "*** ERROR: The archives of the folder could not be read!";
inline constexpr char kOverlayDialogTitle[] = "Names in more than one archive";
inline constexpr char kOverlayCloseButton[] = "Close";
inline constexpr char kEditMenu[] = "&Edit";
inline constexpr char kEditMenuHint[] = "Undo and redo the edits of the archive open";
inline constexpr char kUndoItem[] = "&Undo";
inline constexpr char kUndoHint[] = "Undo|Take back the last edit of the archive";
inline constexpr char kRedoItem[] = "&Redo";
inline constexpr char kRedoHint[] = "Redo|Make again the edit last taken back";
inline constexpr char kExtractHint[] =
    "Extract|Write the members selected in the view into a folder";
inline constexpr char kSaveArchiveItem[] = "Save &archive";
inline constexpr char kSaveArchiveHint[] =
    "Save archive|Write the archive as edited in the view, keeping the earlier one as a backup";
inline constexpr char kSaveAsItem[] = "Save archive a&s ...";
inline constexpr char kSaveAsHint[] =
    "Save as|Write the archive as edited in the view under a name chosen, leaving it as it is";
inline constexpr char kCreateItem[] = "&New archive from folder ...";
inline constexpr char kCreateHint[] =
    "New archive|Pack every file of a folder tree, at any depth, into a new archive";
inline constexpr char kCreateTitle[] = "Select the folder to make a new archive of ...";
inline constexpr char kVerifyItem[] = "&Verify viv file ...";
inline constexpr char kVerifyHint[] = "Verify|Check a Viv file, reading every byte of it";
inline constexpr char kExitItem[] = "E&xit";
inline constexpr char kExitHint[] = "Exit|Exit application";
inline constexpr char kViewMenu[] = "&View";
inline constexpr char kViewMenuHint[] = "How the archive's members show";
inline constexpr char kSortByMenu[] = "&Sort by";
inline constexpr char kHelpMenu[] = "&Help";
inline constexpr char kHelpMenuHint[] = "Help topics";
inline constexpr char kAboutItem[] = "&About...";
inline constexpr char kAboutHint[] =
    "About|Displays program information, version number, and copyright";
inline constexpr char kUnpackButton[] = "&Open";
inline constexpr char kPackButton[] = "&Save";
// What assistive technology calls the buttons and the log: what they do, not their captions.
inline constexpr char kUnpackName[] = "Unpack";
inline constexpr char kPackName[] = "Pack";
inline constexpr char kLogName[] = "Log";
inline constexpr char kProgressName[] = "Progress";

// A run under way, and the log's context menu.
inline constexpr char kCancelButton[] = "Cancel";
inline constexpr char kCancelHint[] = "Cancel (Esc)|Stop the run after the file being written";
inline constexpr char kCancelling[] = "Cancelling after the file being written ...";
inline constexpr char kAskCancelTitle[] = "Quarnel";
inline constexpr char kAskRunTitle[] = "Quarnel";
inline constexpr char kAskCancelText[] =
    "A run is under way.\n\nCancel it and close Quarnel once it has stopped? The files written "
    "so far are kept whole.";
// Cancel while more runs wait, asked once the run has stopped: stop them too (the default, and
// Escape), or run them. "%1": how many wait.
inline constexpr char kAskWhichTitle[] = "Cancel";
inline constexpr char kAskWhichText[] = "The run is stopped. %1 more wait: stop them too?";
inline constexpr char kStopThemButton[] = "&Stop them too";
inline constexpr char kRunThemButton[] = "&Run them";
inline constexpr char kCopyItem[] = "&Copy";
inline constexpr char kCopyHint[] = "Copy|Copy the selected lines as text";
inline constexpr char kOpenFolderItem[] = "Open containing &folder";
inline constexpr char kOpenFolderHint[] =
    "Open folder|Open the folder that holds the file of this line";
inline constexpr char kClearItem[] = "C&lear log";
inline constexpr char kClearHint[] = "Clear|Remove every line of the log (not while a run goes on)";

inline constexpr char kOpenTitle[] = "Select Viv-file to unpack ...";
inline constexpr char kVerifyTitle[] = "Select Viv-file to verify ...";
inline constexpr char kLookInsideTitle[] = "Select an archive to look inside ...";
inline constexpr char kExtractTitle[] = "Select the folder to extract into ...";
inline constexpr char kSaveAsTitle[] = "Save the archive as ...";
inline constexpr char kUnsavedTitle[] = "Quarnel";
inline constexpr char kReopenQuestion[] =
    "The archive was changed since it was opened, so nothing was written. Open it again as it "
    "is now? The changes made in the view are lost.";
inline constexpr char kUnsavedText[] = " has changes that are not saved. Save them first?";
// Files dropped on the view whose names the archive holds already.
inline constexpr char kReplaceTitle[] = "Quarnel";
inline constexpr char kReplaceText[] = " already in the archive. Replace with the files dropped?";
inline constexpr char kReplaceButton[] = "&Replace";
inline constexpr char kCancelDropButton[] = "Cancel";
inline constexpr char kOpenFilter[] =
    "All Files (*.*)|*.*|NFS Viv files (*.viv)|*.viv|BIG archives (*.big)|*.big|"
    "All archives (*.viv *.big)|*.viv;*.big";
// The filter the Unpack dialog shows first, counted from 1 as Windows counts them, until the
// user picks another.
inline constexpr int kOpenFilterFirst = 2;
inline constexpr char kOpenStartFolder[] = "d:\\car";
inline constexpr char kPackTitle[] = "Select Idx-file to generate corresponding viv-file ...";
inline constexpr char kPackFilter[] = "All Files (*.*)|*.*|Index Viv Files (*.idx)|*.idx";

// `quarnel --version` and `quarnel --help`, answered without a window.
inline constexpr char kVersionLine[] = "Quarnel " QUARNEL_VERSION "\n";
inline constexpr char kUsageText[] =
    "Usage: quarnel [ARCHIVE]\n"
    "       quarnel --unpack FILE...\n\n"
    "The Quarnel window, for the .viv archives of the NFS racing games and the .big archives\n"
    "of the strategy games. An archive given alone (.viv or .big, or a file that begins with\n"
    "BIGF or BIG4) opens in the window to look inside; nothing is written.\n"
    "--unpack  unpacks each archive given into a folder next to it and packs each index\n"
    "          file (.idx), in order; so do several files given without it.\n"
    "quarnel-cli does the same without a window.\n";
// Windows alone: the file types set from the command line, as File, "File types ..." sets them.
inline constexpr char kFileTypesUsage[] =
    "       quarnel --file-types on|off\n"
    "--file-types  on: .big and .viv open with this Quarnel for you alone (\"Unpack here\"\n"
    "          beside Open), with a Start-menu shortcut; off: takes away only what Quarnel\n"
    "          wrote.\n";
inline constexpr char kFileTypesOn[] = "File types: .big and .viv open with Quarnel.\n";
inline constexpr char kFileTypesOff[] = "File types: Quarnel's are taken away.\n";

// The splash and About window.
inline constexpr char kVersionText[] = "Version " QUARNEL_VERSION;

// The error box for a logged file the desktop could not open: Windows has its registry of file
// types; elsewhere no such thing is "registered in Windows".
inline constexpr char kFileGone[] = "File not found!";
#ifdef _WIN32
inline constexpr char kNoProgramFor[] = ") not registered in Windows or File not found!";
#else
inline constexpr char kNoProgramFor[] = "): no program is set to open it, or File not found!";
#endif
// Where the desktop's opener itself is missing (xdg-open, on Linux): the cause, not the type's
// program.
inline constexpr char kNoOpener[] =
    "): it cannot be opened, as xdg-open, which opens files on this desktop, is not installed "
    "(Debian's xdg-utils)";
// Shown by the splash window, and entry 0 of the registry of logged files (never opened).
inline constexpr char kWebAddress[] = "qn.example.org";
// The splash and About window's name for assistive technology, which shows no title.
inline constexpr char kAboutName[] = "About Quarnel";
// The toolbar's button for the commands it has no room for.
inline constexpr char kMoreCommandsName[] = "More commands";
inline constexpr char kCreditText[] = "Made by the Quarnel team";
inline constexpr char kNoticeText[] = "Free to use and to share, without any warranty. (c) 2026";

}  // namespace quarnel
