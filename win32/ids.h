// The Win32 window's control and command ids, named by the controls they stand for, and its
// resources. Shared by the code and quarnel.rc.
#pragma once

#define QUARNEL_ICON 1
#define QUARNEL_GLYPHS 2
#define QUARNEL_SPLASH 3
#define QUARNEL_GLYPHS_LARGE 4

#define ID_ToolBar1 101
#define ID_ListBox1 102
#define ID_StatusBar 103
#define ID_FileOpenItem 201
#define ID_FileSaveItem 202
#define ID_FileExitItem 203
#define ID_HelpAboutItem 204
#define ID_Button1 301
#define ID_Timer1 302
