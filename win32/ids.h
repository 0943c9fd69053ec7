// The Win32 window's control and command ids, named by the controls they stand for, and its
// resources. Shared by the code and quarnel.rc.
#pragma once

#define QUARNEL_ICON 1
#define QUARNEL_GLYPHS 2
#define QUARNEL_SPLASH 3
#define QUARNEL_GLYPHS_LARGE 4

#define ID_ToolBar 101
#define ID_Log 102
#define ID_StatusBar 103
#define ID_UnpackItem 201
#define ID_PackItem 202
#define ID_ExitItem 203
#define ID_AboutItem 204
#define ID_OkButton 301
#define ID_CountdownTimer 302
#define ID_LinkButton 304
#define ID_RunProgress 104
#define ID_CancelButton 105
#define ID_PollTimer 303
#define ID_CancelItem 205
#define ID_CopyItem 206
#define ID_OpenFolderItem 207
#define ID_ClearItem 208
#define ID_VerifyItem 209
#define ID_CreateItem 217
#define ID_UndoItem 218
#define ID_RedoItem 219
#define ID_AddFilesItem 220
#define ID_FileTypesItem 221
#define ID_FindItem 222
#define ID_CompareItem 223
#define ID_ChangedOnlyItem 224
#define ID_EndCompareItem 225
#define ID_OverlayItem 226
// The View menu's "Sort by": one a column, then the archive's order.
#define ID_SortByFirst 230
#define ID_SortByArchiveOrder 237
#define ID_FilterLabel 106
#define ID_Filter 107
#define ID_Members 108
#define ID_PreviewLabel 109
#define ID_PreviewText 110
#define ID_PreviewPicture 111
#define ID_LookInsideItem 210
#define ID_ExtractItem 211
#define ID_SaveArchiveItem 212
#define ID_SaveAsItem 213
#define ID_OpenMemberItem 214
#define ID_RenameMemberItem 215
#define ID_DeleteMembersItem 216
#define ID_WatchTimer 305
