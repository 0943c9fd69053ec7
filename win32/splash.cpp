/*
 * Shows a borderless picture window with a few labels and a web link, which closes by click, key
 * or countdown. The constructor builds the window hidden; ShowAsAbout restarts the countdown and
 * enters ShowModal, whose own message loop runs until Close clears open_. Mouse, timer and paint
 * messages arrive in OnMessage, while the loop looks at keys before they are dispatched. hovered_
 * and linkFocused_ hold the link's state, and Paint draws from them, so a change has to be
 * followed by an invalidation.
 */
#include "splash.h"

#include <commctrl.h>

#include <algorithm>

#include "dpi.h"
#include "ids.h"
#include "text.h"
#include "window_procedure.h"
#include "window_texts.h"

namespace quarnel::win32 {
namespace {

// Sizes and places are in the picture's own pixels, which fit 96 DPI, and are scaled wherever they
// are used.
constexpr int kWidth = 461;
constexpr int kHeight = 311;
constexpr RECT kVersionPlace{376, 184, 376 + 59, 184 + 13};
constexpr RECT kCreditPlace{16, 192, 16 + 285, 192 + 13};
constexpr RECT kNoticePlace{16, 208, 16 + 371, 208 + 13};
constexpr RECT kLinkPlace{16, 160, 16 + 90, 160 + 13};
constexpr int kUnderlineLeft = 16;
constexpr int kUnderlineTop = 173;

bool Inside(const RECT& rect, POINT point) { return ::PtInRect(&rect, point) != FALSE; }

}  // namespace

SplashWindow::SplashWindow(Seams& seams) : seams_(seams) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &WindowProcedure<SplashWindow>;
  type.hInstance = instance;
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = kSplashClass;
  ::RegisterClassExW(&type);
  picture_ = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(QUARNEL_SPLASH),
                                               IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  // No caption shows; its text is the name screen readers give the window.
  window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kSplashClass, Wide(kAboutName).c_str(), WS_POPUP, 0,
                              0, kWidth, kHeight, nullptr, nullptr, instance, this);
  // Borderless, no caption, centred, sized to its picture at the window's DPI.
  dpi_ = DpiOf(window_);
  const int width = Scaled(kWidth, dpi_);
  const int height = Scaled(kHeight, dpi_);
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  font_ = LabelFont(11);
  // Created without WS_VISIBLE: ShowAsAbout decides each time whether it shows.
  button_ =
      ::CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | BS_PUSHBUTTON, S(400), S(88), S(41), S(25),
                        window_, reinterpret_cast<HMENU>(ID_OkButton), instance, nullptr);
  ::SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The underline is as wide as the link's text, within its 92 pixels.
  HDC dc = ::GetDC(window_);
  const HGDIOBJ old = ::SelectObject(dc, font_);
  const std::wstring link = Wide(kWebAddress);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, link.c_str(), static_cast<int>(link.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_, dc);
  // At 96 DPI a text 80 wide gets a line of 82, and one of 100 is held to 92.
  underline_ = std::min(S(92), static_cast<int>(size.cx) + 2);
  versionFont_ = FittingFont(kVersionText, S(kVersionPlace.right - kVersionPlace.left));
  // The link is drawn with the labels, so screen readers would find nothing there: a button of
  // its text lies over it, named by it and pressed by their activate action. It draws nothing
  // (the window draws the link beneath it) and lets the mouse through, so hover and click stay
  // the window's own.
  const RECT place = LinkRect();
  linkButton_ = ::CreateWindowExW(WS_EX_TRANSPARENT, L"BUTTON", link.c_str(),
                                  WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top, window_,
                                  reinterpret_cast<HMENU>(ID_LinkButton), instance, nullptr);
  ::SetWindowSubclass(
      linkButton_,
      [](HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) -> LRESULT {
        // Passes the hit on to the window beneath, which belongs to the same thread.
        if (message == WM_NCHITTEST) return HTTRANSPARENT;
        if (message == WM_ERASEBKGND) return TRUE;
        // BeginPaint and EndPaint mark the area as painted; without the pair Windows would keep
        // sending WM_PAINT.
        if (message == WM_PAINT) {
          PAINTSTRUCT paint;
          ::BeginPaint(button, &paint);
          ::EndPaint(button, &paint);
          return 0;
        }
        return ::DefSubclassProc(button, message, w, l);
      },
      0, 0);
}

int SplashWindow::S(int pixels) const { return Scaled(pixels, dpi_); }

HFONT SplashWindow::LabelFont(int pixels) const {
  // A negative height asks for the height of the characters, a positive one for the whole cell
  // with its leading.
  return ::CreateFontW(-S(pixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

// The label's font, made smaller where the system's stand-in for it is wider than its box.
HFONT SplashWindow::FittingFont(const char* text, int width) const {
  const std::wstring wide = Wide(text);
  HDC dc = ::GetDC(window_);
  HFONT font = nullptr;
  // Tries 11 down to 7 and stops at the first size that fits; 7 is kept even if it is still too
  // wide. Each size given up is deleted, and the one returned belongs to the caller. The old font
  // is selected back first, because a font must not be deleted while a DC holds it.
  for (int pixels = 11; pixels >= 7; --pixels) {
    if (font != nullptr) ::DeleteObject(font);
    font = LabelFont(pixels);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, old);
    if (size.cx <= width) break;
  }
  ::ReleaseDC(window_, dc);
  return font;
}

int SplashWindow::VersionTextWidth() const {
  const std::wstring wide = Wide(kVersionText);
  HDC dc = ::GetDC(window_);
  // The fitted font, so the width is that of the label as Paint draws it, in pixels at the
  // window's DPI.
  const HGDIOBJ old = ::SelectObject(dc, versionFont_);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_, dc);
  return static_cast<int>(size.cx);
}

SplashWindow::~SplashWindow() {
  // The stored pointer is cleared before the window is destroyed, so messages sent during the
  // destruction do not find this object, already half gone, through it.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  ::DeleteObject(picture_);
  ::DeleteObject(font_);
  ::DeleteObject(versionFont_);
}

// Ticks once a second. Setting it again under the same id replaces the running timer, so there are
// never two.
void SplashWindow::StartTimer() { ::SetTimer(window_, ID_CountdownTimer, 1000, nullptr); }

void SplashWindow::ShowModal(HWND owner) {
  // Disabled for as long as the loop runs, which is what makes this window modal. Without an owner
  // nothing is disabled.
  if (owner != nullptr) ::EnableWindow(owner, FALSE);
  open_ = true;
  // Every time on OK, wherever Tab left the focus the last time, so Enter closes it.
  linkFocused_ = false;
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  ::SetForegroundWindow(window_);
  ::SetFocus(::IsWindowVisible(button_) ? button_ : window_);
  MSG message;
  // Also ends when GetMessageW returns 0 for WM_QUIT or -1 for an error, so the owner is enabled
  // again in those cases too.
  while (open_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The link goes first: with the focus on it, Enter and Space open the address, and ClosesByKey
    // would close the window on the same keys.
    if (HandleLinkKey(message)) continue;
    if (ClosesByKey(message)) {
      OnPictureClick();
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // Close hid this window while the owner was still disabled and could not be activated, so the
  // owner is brought forward here.
  if (owner != nullptr) {
    ::EnableWindow(owner, TRUE);
    ::SetForegroundWindow(owner);
  }
}

// Enter, Escape or Space on the window or its OK button, as a dialog closes.
bool SplashWindow::ClosesByKey(const MSG& message) const {
  if (message.message != WM_KEYDOWN) return false;
  // Keys for the thread's other windows are left to the normal dispatch.
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  return message.wParam == VK_RETURN || message.wParam == VK_ESCAPE || message.wParam == VK_SPACE;
}

bool SplashWindow::HandleLinkKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  if (message.wParam == VK_TAB) {
    // There are just two stops, so Shift+Tab does the same as Tab. While the link has the focus
    // the keyboard focus is on the window itself, and the mark is only drawn, hence the repaint.
    linkFocused_ = !linkFocused_;
    ::SetFocus(!linkFocused_ && ::IsWindowVisible(button_) ? button_ : window_);
    ::InvalidateRect(window_, nullptr, FALSE);
    return true;
  }
  if (linkFocused_ && (message.wParam == VK_RETURN || message.wParam == VK_SPACE)) {
    OnLinkClick();
    return true;
  }
  // Escape passes through even on the link, so it still closes the window.
  return false;
}

void SplashWindow::ShowAsAbout() {
  ::KillTimer(window_, ID_CountdownTimer);
  // The countdown is reset before ShowsOk is asked, and the button shown or hidden before
  // ShowModal, which gives it the focus only if it is visible.
  countdown_.StartAbout();
  StartTimer();
  ::ShowWindow(button_, countdown_.ShowsOk() ? SW_SHOW : SW_HIDE);
  // The thread's active window becomes the owner; it may be null, which ShowModal allows for.
  ShowModal(::GetActiveWindow());
}

void SplashWindow::Close() {
  ::ShowWindow(window_, SW_HIDE);
  // The loop reads this only between messages. A message sent straight to the window is handled
  // inside GetMessageW, which would go on waiting without the one posted next.
  open_ = false;
  ::PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the modal loop
}

void SplashWindow::OnTick() {
  // The countdown waits while the link's error box is open.
  if (countdown_.Tick(boxOpen_)) {
    ::KillTimer(window_, ID_CountdownTimer);
    Close();
  }
}

// The shared way out for a click on the picture, OK, the closing keys and Alt+F4. The timer stops
// first, so no later tick reaches the countdown.
void SplashWindow::OnPictureClick() {
  ::KillTimer(window_, ID_CountdownTimer);
  countdown_.Click();
  Close();
}

void SplashWindow::OnLinkEnter() {
  // Set before the repaint, as Paint chooses the link's colour by it. Only the label and its
  // underline are invalidated, without erasing, because the picture is copied over the background
  // anyway.
  hovered_ = true;
  ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  const RECT label = Scaled(kLinkPlace, dpi_);
  ::InvalidateRect(window_, &label, FALSE);
  RECT line{S(kUnderlineLeft), S(kUnderlineTop), S(kUnderlineLeft) + underline_,
            S(kUnderlineTop) + std::max(1, S(1))};
  ::InvalidateRect(window_, &line, FALSE);
  ::UpdateWindow(window_);
}

void SplashWindow::OnLinkLeave() {
  hovered_ = false;
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  ::InvalidateRect(window_, nullptr, FALSE);
  ::UpdateWindow(window_);
}

void SplashWindow::OnLinkClick() {
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  const std::string address = std::string("http://") + kWebAddress;
  if (!seams_.Open(window_, address)) {
    // The message box runs a message loop of its own, which still delivers the timer. OnTick
    // passes this flag on, so the window does not close beneath the box.
    boxOpen_ = true;
    seams_.Warn(window_, "Error", "Error opening: " + address);
    boxOpen_ = false;
  }
  ::SetCursor(::LoadCursorW(nullptr, hovered_ ? IDC_HAND : IDC_ARROW));
}

RECT SplashWindow::LinkRect() const {
  RECT link = Scaled(kLinkPlace, dpi_);
  // At 96 DPI the label ends at 173 and the line takes one more pixel, so the link reaches to 174.
  // The line is never thinner than 1.
  link.bottom = S(kUnderlineTop) + std::max(1, S(1));  // the underline belongs to the link
  return link;
}

void SplashWindow::Paint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window_, &paint);
  HDC source = ::CreateCompatibleDC(dc);
  const HGDIOBJ oldPicture = ::SelectObject(source, picture_);
  // At 96 DPI the picture is copied pixel for pixel. Otherwise HALFTONE averages the pixels while
  // stretching, and that mode needs the brush origin set after it.
  if (dpi_ == 96) {
    ::BitBlt(dc, 0, 0, kWidth, kHeight, source, 0, 0, SRCCOPY);
  } else {
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchBlt(dc, 0, 0, S(kWidth), S(kHeight), source, 0, 0, kWidth, kHeight, SRCCOPY);
  }
  ::SelectObject(source, oldPicture);
  ::DeleteDC(source);
  const HGDIOBJ oldFont = ::SelectObject(dc, font_);
  ::SetBkMode(dc, TRANSPARENT);
  auto label = [&](const RECT& designed, const char* text, COLORREF colour) {
    RECT place = Scaled(designed, dpi_);
    const std::wstring wide = Wide(text);
    ::SetTextColor(dc, colour);
    // Where the stand-in font is wider than the original, the text runs past its place.
    ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &place,
                DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
  };
  ::SelectObject(dc, versionFont_);
  label(kVersionPlace, kVersionText, RGB(0, 0, 0));
  ::SelectObject(dc, font_);
  label(kCreditPlace, kCreditText, RGB(0, 0, 0));
  label(kNoticePlace, kNoticeText, RGB(0, 0, 0));
  // The keyboard focus colours the link just as hovering does, and the underline below takes the
  // same colour.
  const COLORREF link = hovered_ || linkFocused_ ? RGB(255, 0, 0) : RGB(0, 0, 255);
  label(kLinkPlace, kWebAddress, link);
  // DrawFocusRect inverts what lies beneath, so a second one on the same pixels would wipe out the
  // first. Here the picture has just been copied afresh.
  if (linkFocused_) {
    RECT mark = Scaled(kLinkPlace, dpi_);
    ::InflateRect(&mark, 1, 1);
    ::DrawFocusRect(dc, &mark);
  }
  RECT line{S(kUnderlineLeft), S(kUnderlineTop), S(kUnderlineLeft) + underline_,
            S(kUnderlineTop) + std::max(1, S(1))};  // the link's underline
  HBRUSH brush = ::CreateSolidBrush(link);
  ::FillRect(dc, &line, brush);
  ::DeleteObject(brush);
  ::SelectObject(dc, oldFont);
  ::EndPaint(window_, &paint);
}

LRESULT SplashWindow::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_TIMER:
      if (w == ID_CountdownTimer) OnTick();
      return 0;
    case WM_COMMAND:
      if (LOWORD(w) == ID_OkButton) OnPictureClick();
      if (LOWORD(w) == ID_LinkButton && HIWORD(w) == BN_CLICKED) OnLinkClick();
      return 0;
    case WM_CLOSE:  // Alt+F4
      OnPictureClick();
      return 0;
    case WM_MOUSEMOVE: {
      // The coordinates are signed 16-bit values: without the cast to short, 0xFFFF would read as
      // 65535 instead of -1.
      const POINT point{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      const bool over = Inside(LinkRect(), point);
      // Acts only when the pointer crosses the link's edge, so moving about within it does not
      // repaint.
      if (over && !hovered_) {
        OnLinkEnter();
        // A request for WM_MOUSELEAVE serves once, so it is made anew at each entry. It covers a
        // pointer that goes from the link straight out of the window, where no further
        // WM_MOUSEMOVE comes.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        ::TrackMouseEvent(&track);
      } else if (!over && hovered_) {
        OnLinkLeave();
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      if (hovered_) OnLinkLeave();
      return 0;
    case WM_SETCURSOR:
      // Returning TRUE keeps the default handling from putting back the class's arrow at each
      // mouse move. Outside the client area the default handling applies.
      if (LOWORD(l) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, hovered_ ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_LBUTTONUP: {
      const POINT point{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      // Decided where the button is released: on the link or its underline the address opens,
      // anywhere else on the picture the window closes.
      if (Inside(LinkRect(), point)) {
        OnLinkClick();
      } else {
        OnPictureClick();
      }
      return 0;
    }
    default: break;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

}  // namespace quarnel::win32
