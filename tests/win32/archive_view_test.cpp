// The Win32 window's archive view under Wine (or Windows), through its controls' messages:
// open, filter, sort, preview a text and pictures, extract, drag out as virtual files, delete,
// rename, add, save and save as, with the archive read back afterwards.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.h"
#include "dpi.h"
#include "fake_seams.h"
#include "ids.h"
#include "main_window.h"
#include "member_drag.h"
#include "pictures.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

using harness::Finish;
using harness::Pump;
using harness::Win32Window;
using testing::DirectoryOf;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00"
    "\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x41\x0c\x70\x16\x00\x41\xd2\x05\xfb\x87\xf0\xb9\x48\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82",
    73);
// 2 by 2, 24 bits, top to bottom, with no footer: a TGA as the games' tools write it.
const std::string kTga =
    std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\x20", 18) + std::string(12, '\x7f');

class Win32View : public Win32Window {
 protected:
  void SetUp() override {
    Win32Window::SetUp();
    WriteWholeFile(dir / "mod.viv",
                   testing::BuildArchive({{"car.ini", "[car]\r\nmass=1200\r\n"},
                                          {"art\\pic.png", kPng},
                                          {"art\\old.tga", kTga},
                                          {"art\\odd.bin", std::string("\0\1\2BIG", 6)},
                                          {"bin\\body.fsh", std::string(40, 'b')}}));
  }
  static std::string Cell(HWND list, int row, int column) {
    wchar_t text[512] = {};
    ListView_GetItemText(list, row, column, text, 512);
    return Narrow(text);
  }
  static std::vector<std::string> Column(HWND list, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
      cells.push_back(Cell(list, row, column));
    return cells;
  }
  static void Select(HWND list, std::initializer_list<int> rows) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (const int row : rows)
      ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }
  static void Key(HWND list, WPARAM key) {
    ::SendMessageW(list, WM_KEYDOWN, key, 0);
    ::SendMessageW(list, WM_KEYUP, key, 0);
    Pump();
  }
  static std::string Text(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return Narrow(text);
  }
  static std::vector<std::string> Names(const std::string& archive) {
    std::vector<std::string> names;
    for (const VivEntry& entry : DirectoryOf(archive)) names.push_back(entry.Name);
    return names;
  }
  // What the shell hands a window files are dropped on.
  static HDROP Drop(const std::vector<std::string>& files, POINT at) {
    std::wstring names;
    for (const std::string& file : files) names += Wide(file) + L'\0';
    names += L'\0';
    HGLOBAL block =
        ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() * 2);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(block);
    return static_cast<HDROP>(block);
  }
  static bool Enabled(const MainWindow& window, UINT item) {
    return (::GetMenuState(::GetMenu(window.Handle()), item, MF_BYCOMMAND) & MF_GRAYED) == 0;
  }
};

// Opening writes nothing and shows the members above the log with the counts in the status
// bar; the filter and the headers change which show and in what order; each kind of member
// previews as it should.
TEST_F(Win32View, ShowsFiltersSortsAndPreviews) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  seams.choices = {dir / "mod.viv"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_LookInsideItem, 0);
  ASSERT_TRUE(window.View().Shown());
  EXPECT_EQ(seams.seen.back().title, kLookInsideTitle);
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{"mod.viv"});
  const HWND list = window.View().List();
  EXPECT_EQ(Column(list, MemberTable::kName),
            (std::vector<std::string>{"car.ini", "pic.png", "old.tga", "odd.bin", "body.fsh"}));
  EXPECT_EQ(Cell(list, 1, MemberTable::kFolder), "art");
  EXPECT_EQ(Cell(list, 4, MemberTable::kSize), "40");
  EXPECT_EQ(Cell(list, 1, MemberTable::kType), "PNG File");
  EXPECT_EQ(Text(list), "Members");
  EXPECT_EQ(window.Run().Counts(), L"5 members, 1 selected (18 bytes)");
  // Named for screen readers by the labels just before them.
  EXPECT_EQ(Text(::GetWindow(window.View().Filter(), GW_HWNDPREV)), "Filter");
  EXPECT_EQ(Text(::GetWindow(window.View().Preview().Text(), GW_HWNDPREV)),
            "Preview: Text, Windows-1252");

  // The first member shows as text, its CRLF as line breaks.
  EXPECT_EQ(window.View().Preview().Shown(), "text");
  EXPECT_EQ(Text(window.View().Preview().Text()), "[car]\r\nmass=1200\r\n");
  Select(list, {1});
  EXPECT_EQ(window.View().Preview().Shown(), "image");
  EXPECT_EQ(window.View().Preview().Description(), "Picture, 3 by 2 pixels");
  EXPECT_NE(::SendMessageW(window.View().Preview().Picture(), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  Select(list, {2});  // a TGA, which the imaging component lacks
  EXPECT_EQ(window.View().Preview().Shown(), "image");
  EXPECT_EQ(window.View().Preview().Description(), "Picture, 2 by 2 pixels");
  Select(list, {3});
  EXPECT_EQ(window.View().Preview().Shown(), "hex");
  EXPECT_EQ(Text(window.View().Preview().Text()).substr(0, 27), "00000000  00 01 02 42 49 47");

  ::SetWindowTextW(window.View().Filter(), L"ART\\*.t?a");
  Pump();
  EXPECT_EQ(Column(list, MemberTable::kName), std::vector<std::string>{"old.tga"});
  ::SetWindowTextW(window.View().Filter(), L"");
  Pump();
  NMLISTVIEW click{};
  click.hdr = {list, ID_Members, LVN_COLUMNCLICK};
  click.iSubItem = MemberTable::kSize;
  const std::vector<std::string> bySize = {"odd.bin", "car.ini", "old.tga", "body.fsh", "pic.png"};
  ::SendMessageW(window.Handle(), WM_NOTIFY, ID_Members, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Column(list, MemberTable::kName), bySize);
  Select(list, {1});  // car.ini: sorted again, it stays selected, current and previewed
  ::SendMessageW(window.Handle(), WM_NOTIFY, ID_Members, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Column(list, MemberTable::kName),
            std::vector<std::string>(bySize.rbegin(), bySize.rend()));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 3);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 3);
  EXPECT_EQ(Text(window.View().Preview().Text()), "[car]\r\nmass=1200\r\n");
  // A filter that hides it: the first row shown is previewed.
  ::SetWindowTextW(window.View().Filter(), L"*.png");
  Pump();
  EXPECT_EQ(window.View().Preview().Shown(), "image");
  ::SetWindowTextW(window.View().Filter(), L"");
  Pump();
  // Sorting from the keyboard: the View menu's "Sort by".
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_SortByFirst + MemberTable::kName, 0);
  EXPECT_EQ(Column(list, MemberTable::kName),
            (std::vector<std::string>{"body.fsh", "car.ini", "odd.bin", "old.tga", "pic.png"}));
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_SortByArchiveOrder, 0);
  EXPECT_EQ(Column(list, MemberTable::kName),
            (std::vector<std::string>{"car.ini", "pic.png", "old.tga", "odd.bin", "body.fsh"}));
}

// Two members extracted into a folder chosen, which starts where an unpack would write, with
// the unpack's lines; two dragged out as virtual files give their names, sizes and bytes.
TEST_F(Win32View, TakesMembersOutByExtractAndByDrag) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  ASSERT_TRUE(window.OpenArchive(dir / "mod.viv"));
  // The title names the archive open; another archive opened starts with no filter.
  wchar_t title[256] = {};
  ::GetWindowTextW(window.Handle(), title, 256);
  EXPECT_EQ(Narrow(title), "mod.viv - " + std::string(kCaption));
  ::SetWindowTextW(window.View().Filter(), L"nothing*");
  ASSERT_TRUE(window.OpenArchive(dir / "mod.viv"));
  wchar_t filter[64] = {};
  ::GetWindowTextW(window.View().Filter(), filter, 64);
  EXPECT_EQ(std::wstring(filter), L"");
  const HWND list = window.View().List();
  Select(list, {0, 4});
  EXPECT_TRUE(Enabled(window, ID_ExtractItem));
  seams.choices = {dir / "out"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_ExtractItem, 0);
  Finish(window);
  ASSERT_EQ(seams.seen.size(), 1u);
  EXPECT_EQ(seams.seen[0].kind, FileDialog::Kind::kFolder);
  EXPECT_EQ(seams.seen[0].folder, dir.Path() + "\\");
  EXPECT_EQ(seams.seen[0].fileName, "mod");
  EXPECT_EQ(ReadWholeFile(dir / "out\\car.ini"), "[car]\r\nmass=1200\r\n");
  EXPECT_EQ(ReadWholeFile(dir / "out\\bin\\body.fsh"), std::string(40, 'b'));
  EXPECT_FALSE(std::filesystem::exists(dir / "out\\art"));

  std::string why;
  IDataObject* data = MemberData(window.View().Session(), {1, 4}, why);
  ASSERT_NE(data, nullptr) << why;
  FORMATETC descriptor{static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW)),
                       nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&descriptor, &medium), S_OK);
  const auto* group = static_cast<const FILEGROUPDESCRIPTORW*>(::GlobalLock(medium.hGlobal));
  ASSERT_EQ(group->cItems, 2u);
  EXPECT_EQ(Narrow(group->fgd[0].cFileName), "pic.png");
  EXPECT_EQ(Narrow(group->fgd[1].cFileName), "body.fsh");
  EXPECT_EQ(group->fgd[1].nFileSizeLow, 40u);
  ::GlobalUnlock(medium.hGlobal);
  ::ReleaseStgMedium(&medium);
  FORMATETC contents{static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(CFSTR_FILECONTENTS)),
                     nullptr, DVASPECT_CONTENT, 0, TYMED_ISTREAM};
  ASSERT_EQ(data->GetData(&contents, &medium), S_OK);
  std::string bytes(100, '\0');
  ULONG got = 0;
  medium.pstm->Read(bytes.data(), 100, &got);
  bytes.resize(got);
  EXPECT_EQ(bytes, kPng);
  ::ReleaseStgMedium(&medium);
  contents.lindex = 2;
  EXPECT_EQ(data->GetData(&contents, &medium), DV_E_LINDEX);
  data->Release();
  // Nothing was written by the drag.
  EXPECT_EQ(testing::NamesIn(dir.Path()), (std::vector<std::string>{"mod.viv", "out"}));
}

// Delete and F2 mark members until the save, which keeps the backup and shows the archive as
// it now is; files dropped on the view are added, a name held asking first; Save as writes
// elsewhere; closing with changes not saved asks.
TEST_F(Win32View, EditsAreMarkedThenSavedAndSavedAs) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  ASSERT_TRUE(window.OpenArchive(dir / "mod.viv"));
  const HWND list = window.View().List();
  EXPECT_FALSE(Enabled(window, ID_SaveArchiveItem));
  Select(list, {3});
  Key(list, VK_DELETE);
  EXPECT_EQ(Cell(list, 3, MemberTable::kEdit), "deleted");
  EXPECT_TRUE(Enabled(window, ID_SaveArchiveItem));
  Select(list, {4});
  Key(list, VK_F2);
  const HWND box = ListView_GetEditControl(list);
  ASSERT_NE(box, nullptr);
  ::SetWindowTextW(box, L"car.fsh");
  ::SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(Cell(list, 4, MemberTable::kName), "car.fsh");
  EXPECT_EQ(Cell(list, 4, MemberTable::kEdit), "renamed");
  // Edit, Undo takes the rename back, Redo makes it again.
  EXPECT_TRUE(Enabled(window, ID_UndoItem));
  EXPECT_FALSE(Enabled(window, ID_RedoItem));
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_UndoItem, 0);
  EXPECT_EQ(Cell(list, 4, MemberTable::kName), "body.fsh");
  EXPECT_EQ(Cell(list, 3, MemberTable::kEdit), "deleted");
  EXPECT_TRUE(Enabled(window, ID_RedoItem));
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_RedoItem, 0);
  EXPECT_EQ(Cell(list, 4, MemberTable::kName), "car.fsh");
  // Add files (Ins): one chosen in the open dialog, under its own name.
  WriteWholeFile(dir / "extra.txt", "extra");
  seams.choices = {dir / "extra.txt"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_AddFilesItem, 0);
  EXPECT_EQ(seams.seen.back().title, kAddFilesTitle);
  ASSERT_EQ(ListView_GetItemCount(list), 6);
  EXPECT_EQ(Cell(list, 5, MemberTable::kName), "extra.txt");
  EXPECT_EQ(Cell(list, 5, MemberTable::kEdit), "added");
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_UndoItem, 0);
  EXPECT_EQ(ListView_GetItemCount(list), 5);

  WriteWholeFile(dir / "car.ini", "[car]\r\nmass=900\r\n");
  WriteWholeFile(dir / "new.txt", "new");
  // Dropped on the members: into the archive, Replace answered for the name it holds.
  RECT onList{};
  ::GetWindowRect(list, &onList);
  POINT at{onList.left + 20, onList.top + 40};
  ::ScreenToClient(window.Handle(), &at);
  seams.answer = true;
  ::SendMessageW(window.Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(Drop({dir / "car.ini", dir / "new.txt"}, at)), 0);
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(seams.questions[0],
            std::string(kReplaceTitle) + "|car.ini" + kReplaceText + "|Cancel|&Replace");
  EXPECT_EQ(Cell(list, 0, MemberTable::kEdit), "changed");
  EXPECT_EQ(Cell(list, 5, MemberTable::kEdit), "added");

  ::SendMessageW(window.Handle(), WM_COMMAND, ID_SaveArchiveItem, 0);
  Finish(window);
  EXPECT_EQ(Names(dir / "mod.viv"),
            (std::vector<std::string>{"car.ini", "art\\pic.png", "art\\old.tga", "bin\\car.fsh",
                                      "new.txt"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "mod_0001.viv"));
  EXPECT_EQ(Column(list, MemberTable::kEdit), std::vector<std::string>(5, ""));
  EXPECT_FALSE(Enabled(window, ID_SaveArchiveItem));

  // Save as: the name chosen in the system's save dialog; the archive opened stays.
  Select(list, {0});
  Key(list, VK_DELETE);
  seams.choices = {dir / "copy.viv"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_SaveAsItem, 0);
  Finish(window);
  EXPECT_EQ(seams.seen.back().kind, FileDialog::Kind::kSave);
  EXPECT_EQ(seams.seen.back().title, kSaveAsTitle);
  EXPECT_EQ(Names(dir / "copy.viv").size(), 4u);
  EXPECT_EQ(Names(dir / "mod.viv").size(), 5u);
  EXPECT_EQ(window.View().Session().Path(), dir / "copy.viv");

  // Changes not saved: Cancel keeps the window, Discard lets it close.
  Select(list, {0});
  Key(list, VK_DELETE);
  seams.unsaved = Seams::Unsaved::kCancel;
  ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(window.Handle()));
  ASSERT_EQ(seams.unsavedAsked.size(), 1u);
  EXPECT_NE(seams.unsavedAsked[0].find("copy.viv has changes that are not saved"),
            std::string::npos);
  seams.unsaved = Seams::Unsaved::kDiscard;
  ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window.Handle(), nullptr);
  EXPECT_EQ(Names(dir / "copy.viv").size(), 4u);
}

// Find in members (Ctrl+Shift+F): asked in a box of its own, run with the others' progress and
// Cancel, the list narrowed to the members holding the text; an empty text shows them all.
TEST_F(Win32View, FindInMembersNarrowsTheList) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  window.OpenFiles({dir / "mod.viv"}, false);
  const HWND list = window.View().List();
  seams.text = "MASS";
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_FindItem, 0);
  Finish(window);
  EXPECT_EQ(seams.questions.back(), kFindTitle);
  EXPECT_EQ(Column(list, MemberTable::kName), std::vector<std::string>{"car.ini"});
  EXPECT_EQ(window.Run().Counts(), L"5 members, 1 shown");
  seams.text = "";
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_FindItem, 0);
  EXPECT_EQ(ListView_GetItemCount(list), 5);
}

// Compare with: both archives' members with their change under "Change", both sides of a
// changed text, no rename, only the differences on request; a game folder's shared names in
// their box.
TEST_F(Win32View, ComparingShowsBothArchivesAndAFolderItsSharedNames) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  WriteWholeFile(dir / "old.viv", testing::BuildArchive({{"car.ini", "[car]\r\nmass=900\r\n"},
                                                         {"bin\\body.fsh", std::string(40, 'b')},
                                                         {"gone.txt", "gone"}}));
  window.OpenFiles({dir / "mod.viv"}, false);
  const HWND list = window.View().List();
  seams.choices = {dir / "old.viv"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_CompareItem, 0);
  Finish(window);
  EXPECT_EQ(Column(list, MemberTable::kEdit),
            (std::vector<std::string>{"changed", "added", "added", "added", "", "removed"}));
  wchar_t heading[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = heading;
  column.cchTextMax = 32;
  ListView_GetColumn(list, MemberTable::kEdit, &column);
  EXPECT_STREQ(heading, L"Change");
  EXPECT_EQ(window.Run().Counts(), L"6 members, 5 differ");
  Select(list, {0});
  EXPECT_NE(Text(window.View().Preview().Text()).find("- mass=900\r\n+ mass=1200\r\n"),
            std::string::npos)
      << Text(window.View().Preview().Text());
  EXPECT_EQ(ListView_EditLabel(list, 0), nullptr);
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_ChangedOnlyItem, 0);
  EXPECT_EQ(ListView_GetItemCount(list), 5);
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_EndCompareItem, 0);
  EXPECT_EQ(ListView_GetItemCount(list), 5);
  ListView_GetColumn(list, MemberTable::kEdit, &column);
  EXPECT_STREQ(heading, L"Edit");

  std::filesystem::create_directory(std::filesystem::path(dir / "game"));
  WriteWholeFile(dir / "game/base.big", testing::BuildArchive({{"art\\tank.w3d", "1"}}));
  WriteWholeFile(dir / "game/!!!_mod.big", testing::BuildArchive({{"ART\\TANK.W3D", "2"}}));
  seams.choices = {dir / "game"};
  ::SendMessageW(window.Handle(), WM_COMMAND, ID_OverlayItem, 0);
  Finish(window);
  Pump();  // the box comes once the run has wound up
  ASSERT_EQ(seams.overlayRows.size(), 1u);
  EXPECT_EQ(seams.overlayRows[0].readFrom, "!!!_mod.big");
  EXPECT_EQ(seams.overlayRows[0].alsoIn, "base.big");
  EXPECT_NE(seams.overlaySummary.find("1 name is held by more than one archive"),
            std::string::npos);
}

// The pixel of a picture shown, as its bitmap holds it: premultiplied BGRA, the top row first.
COLORREF PixelShown(HWND picture, int x, int y) {
  const auto bitmap =
      reinterpret_cast<HBITMAP>(::SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
  DIBSECTION section{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
      x >= section.dsBm.bmWidth || y >= section.dsBm.bmHeight)
    return CLR_INVALID;
  const auto* row = static_cast<const BYTE*>(section.dsBm.bmBits) + y * section.dsBm.bmWidthBytes;
  return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
}

// The games' own pictures, opened as from the command line: a DDS through the system's own
// reader and the usual TGA, its rows from the bottom up, each shown at once the right way up.
TEST_F(Win32View, TheGamesPicturesShowTheRightWayUp) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  WriteWholeFile(dir / "pictures.big",
                 testing::BuildArchive({{"a.dds", testing::DdsPicture("DXT5")},
                                        {"b.tga", testing::TgaPicture(true, false)},
                                        {"c.dds", testing::DdsPicture("24-bit")}}));
  window.OpenFiles({dir / "pictures.big"}, false);
  ::ShowWindow(window.Handle(), SW_SHOW);
  Pump();
  const HWND list = window.View().List();
  const char* const names[] = {"Picture, 4 by 4 pixels, DXT5", "Picture, 4 by 4 pixels",
                               "Picture, 4 by 4 pixels, 24-bit"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    Select(list, {row});
    ASSERT_EQ(window.View().Preview().Shown(), "image");
    EXPECT_EQ(window.View().Preview().Description(), names[row]);
    EXPECT_EQ(PixelShown(window.View().Preview().Picture(), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelShown(window.View().Preview().Picture(), 3, 3), RGB(0, 0, 255));
  }
}

// Columns as wide as their texts in the list's font, Size never cut, a long name cut and
// unfolded by the list's own label tip.
TEST_F(Win32View, TheColumnsFitTheirTexts) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  WriteWholeFile(dir / "long.big", testing::BuildArchive({{"data\\" + std::string(90, 'x') + ".ini",
                                                           std::string(123456, 'a')}}));
  window.OpenFiles({dir / "long.big"}, false);
  const HWND list = window.View().List();
  const HDC dc = ::GetDC(list);
  const HGDIOBJ before =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  SIZE size{}, name{};
  ::GetTextExtentPoint32W(dc, L"123,456", 7, &size);
  const std::wstring leaf = Wide(std::string(90, 'x') + ".ini");
  ::GetTextExtentPoint32W(dc, leaf.c_str(), static_cast<int>(leaf.size()), &name);
  ::SelectObject(dc, before);
  ::ReleaseDC(list, dc);
  EXPECT_GT(ListView_GetColumnWidth(list, MemberTable::kSize), size.cx);
  EXPECT_LT(ListView_GetColumnWidth(list, MemberTable::kName), name.cx);
  EXPECT_LT(ListView_GetColumnWidth(list, MemberTable::kEdit),
            ListView_GetColumnWidth(list, MemberTable::kName));
  EXPECT_NE(ListView_GetExtendedListViewStyle(list) & LVS_EX_LABELTIP, 0u);
  // The row's tip, where its column cuts the name: the member's whole name.
  wchar_t text[512] = {};
  NMLVGETINFOTIPW tip{};
  tip.hdr = {list, ID_Members, LVN_GETINFOTIPW};
  tip.pszText = text;
  tip.cchTextMax = 512;
  tip.iItem = 0;
  ::SendMessageW(window.Handle(), WM_NOTIFY, ID_Members, reinterpret_cast<LPARAM>(&tip));
  EXPECT_EQ(Narrow(text), "data\\" + std::string(90, 'x') + ".ini");
}

// What the desktop hands over: one archive opens in the view, --unpack unpacks it; a drop on
// the log unpacks, as before the view. Enter opens a member with the shell's program, and
// once that saves it the view marks it changed.
TEST_F(Win32View, OpensFromTheDesktopAndTakesBackAMemberItsProgramSaved) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  window.OpenFiles({dir / "mod.viv"}, true);
  Finish(window);
  EXPECT_FALSE(window.View().Shown());
  EXPECT_TRUE(std::filesystem::exists(dir / "mod\\car.ini"));
  window.OpenFiles({dir / "mod.viv"}, false);
  ASSERT_TRUE(window.View().Shown());
  EXPECT_FALSE(window.Running());

  RECT onLog{};
  ::GetWindowRect(window.LogWindow(), &onLog);
  POINT at{onLog.left + 20, onLog.top + 20};
  ::ScreenToClient(window.Handle(), &at);
  WriteWholeFile(dir / "other.viv", testing::BuildArchive({{"one.txt", "1"}}));
  ::SendMessageW(window.Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(Drop({dir / "other.viv"}, at)), 0);
  Finish(window);
  EXPECT_EQ(ReadWholeFile(dir / "other\\one.txt"), "1");
  EXPECT_EQ(window.View().Session().Path(), dir / "mod.viv");

  const HWND list = window.View().List();
  Select(list, {0});
  Key(list, VK_RETURN);
  ASSERT_EQ(seams.opened.size(), 1u);
  const std::string taken = seams.opened[0];
  EXPECT_EQ(ReadWholeFile(taken), "[car]\r\nmass=1200\r\n");
  ::Sleep(20);  // a stamp the program's save is sure to change
  WriteWholeFile(taken, "[car]\r\nmass=800\r\n");
  ::SendMessageW(window.Handle(), WM_TIMER, ID_WatchTimer, 0);
  EXPECT_EQ(Cell(list, 0, MemberTable::kEdit), "changed");
  EXPECT_EQ(Text(window.View().Preview().Text()), "[car]\r\nmass=800\r\n");
}

// At the window's DPI (144 in a prefix of its own): the view's rows and boxes scaled, the
// log still below it with room for lines.
TEST_F(Win32View, ScalesItsViewToTheDpi) {
  MainWindow window(seams);
  if (window.Handle() == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
  const UINT dpi = window.Dpi();
  if (const char* expected = std::getenv("QUARNEL_EXPECT_DPI")) {
    EXPECT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
  }
  ASSERT_TRUE(window.OpenArchive(dir / "mod.viv"));
  RECT filter{}, list{}, log{};
  ::GetWindowRect(window.View().Filter(), &filter);
  ::GetWindowRect(window.View().List(), &list);
  ::GetWindowRect(window.LogWindow(), &log);
  EXPECT_EQ(filter.bottom - filter.top, Scaled(24, dpi) - 2);
  // The columns fit their texts in the list's font, which is the DPI's.
  const HWND members = window.View().List();
  const HDC dc = ::GetDC(members);
  const HGDIOBJ before =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(members, WM_GETFONT, 0, 0)));
  SIZE name{};
  ::GetTextExtentPoint32W(dc, L"body.fsh", 8, &name);
  ::SelectObject(dc, before);
  ::ReleaseDC(members, dc);
  EXPECT_GT(ListView_GetColumnWidth(members, MemberTable::kName), name.cx);
  EXPECT_LT(ListView_GetColumnWidth(members, MemberTable::kName), 3 * name.cx);
  EXPECT_LE(list.bottom, log.top);
  EXPECT_GE(log.bottom - log.top, 3 * Scaled(kLineHeight, dpi));
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window.View().List(), WM_GETFONT, 0, 0)),
               sizeof font, &font);
  EXPECT_EQ(-font.lfHeight, Scaled(kFontPixels, dpi));
}

}  // namespace
}  // namespace quarnel::win32
