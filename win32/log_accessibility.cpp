/*
 * Serves the log to screen readers as an IAccessible object, taking texts from the LogBox and
 * states and places from the list box control. Attach creates one List and keeps a reference to
 * it, Answer wraps that object for a WM_GETOBJECT reply, and Detach cuts the object's log pointer
 * before giving the reference up. Child ids from clients pass through ChildOf, where 0 is the list
 * and id n is row n - 1. Once the log pointer is null, ChildOf rejects every id, so an object a
 * client still holds no longer reaches the LogBox.
 */
#include "log_accessibility.h"

#include "log_box.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {

// Ids count from 1 and rows from 0, so child 3 reads row 2. The list's own id 0 and ids past the
// last line give an empty text and never reach TextAt.
std::wstring LineName(const LogBox& log, LONG child) {
  if (child < 1 || child > log.LineCount()) return {};
  return Wide(log.TextAt(static_cast<int>(child) - 1));
}

namespace {

// The result belongs to whoever receives it, who frees it with SysFreeString. An empty text still
// gives an allocated, empty BSTR.
BSTR Copy(const std::wstring& text) {
  return ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

// IAccessible over the list box's window and the log's lines; the lines are simple elements
// (child ids 1 to the line count), never objects of their own.
struct LogAccessibility::List final : IAccessible {
  List(HWND list, LogBox& log, void (*open)(void*, int), void* context)
      : list(list), log(&log), open(open), context(context) {}

  // The child id a VARIANT names: 0 for the list itself, -1 when it names nothing of it.
  LONG ChildOf(const VARIANT& id) const {
    // A null log makes every id -1, so a caller that has turned negative results away may use
    // `log` without testing it again.
    if (id.vt != VT_I4 || log == nullptr) return -1;
    // With 5 lines, ids 0 to 5 come back unchanged and 6 gives -1.
    return id.lVal >= 0 && id.lVal <= log->LineCount() ? id.lVal : -1;
  }
  // A row counted from 0, or -1 for none; callers add 1 to make it a child id.
  int Current() const { return log != nullptr ? log->CurrentRow() : -1; }

  // IUnknown, IDispatch
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all three
    // ids.
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      // The pointer handed out carries a reference of its own, which the client releases.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(::InterlockedIncrement(&references));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references);
    // The object goes with its last reference, whether Detach or a client drops it. `left` is a
    // local because the members are gone after the delete.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type information is offered and the late-binding calls below are refused, so clients must
    // call through the interface itself.
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // The tree: the window's object above, the lines below.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    if (log == nullptr) return E_FAIL;
    // The parent is the system's window object for this same list box, since this object stands
    // only for its client area.
    return ::AccessibleObjectFromWindow(list, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                        reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = log != nullptr ? log->LineCount() : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
    if (child != nullptr) *child = nullptr;
    return S_FALSE;  // lines are simple elements
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    const LONG child = ChildOf(id);
    // Also the answer for every id after Detach, which keeps the dereference of `log` below valid.
    if (child < 0) return E_INVALIDARG;
    *name = Copy(child == CHILDID_SELF ? Wide(kLogName) : LineName(*log, child));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override {
    if (value != nullptr) *value = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override {
    if (text != nullptr) *text = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    const LONG child = ChildOf(id);
    if (child < 0) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = child == CHILDID_SELF ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    const LONG child = ChildOf(id);
    if (child < 0) return E_INVALIDARG;
    // GetFocus knows only the calling thread's focus, so this is right when the call runs on the
    // list's thread.
    const bool focused = ::GetFocus() == list;
    LONG bits = STATE_SYSTEM_FOCUSABLE;
    if (child == CHILDID_SELF) {
      bits |= STATE_SYSTEM_MULTISELECTABLE | STATE_SYSTEM_EXTSELECTABLE;
      if (focused) bits |= STATE_SYSTEM_FOCUSED;
    } else {
      bits |= STATE_SYSTEM_SELECTABLE;
      // The log can be ahead of the control until Publish, and LB_GETSEL answers -1 for a row it
      // doesn't have; testing for more than 0 keeps that from reading as selected.
      if (::SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(child - 1), 0) > 0)
        bits |= STATE_SYSTEM_SELECTED;
      if (child - 1 == Current() && focused) bits |= STATE_SYSTEM_FOCUSED;
      RECT item{};
      RECT client{};
      ::GetClientRect(list, &client);
      ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(child - 1),
                     reinterpret_cast<LPARAM>(&item));
      // Only a line wholly outside counts as hidden: in a client area 100 high, a line from 95 to
      // 108 is visible and one from 100 to 113 is not.
      if (item.bottom <= client.top || item.top >= client.bottom)
        bits |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    if (help != nullptr) *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR*, VARIANT, LONG*) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* keys) override {
    if (keys != nullptr) *keys = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    focus->vt = VT_EMPTY;
    // With the log gone or the focus elsewhere, the VT_EMPTY set above stands and tells the client
    // nothing here has the focus.
    if (log == nullptr || ::GetFocus() != list) return S_FALSE;
    focus->vt = VT_I4;
    // Current row 0 is reported as child 1; with no current line the focus is on the list itself.
    focus->lVal = Current() >= 0 ? Current() + 1 : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    selection->vt = VT_EMPTY;
    if (log == nullptr || Current() < 0) return S_FALSE;
    selection->vt = VT_I4;
    selection->lVal = Current() + 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    const LONG child = ChildOf(id);
    // Only lines have an action, so the list itself, at 0, is turned away along with unknown ids.
    if (child <= 0) return S_FALSE;
    *action = Copy(L"Open");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override {
    const LONG child = ChildOf(id);
    // Refuses the list itself as well as bad ids, so the row passed below is never negative and
    // `log` is not null.
    if (child <= 0) return E_INVALIDARG;
    if ((flags & SELFLAG_TAKEFOCUS) != 0) ::SetFocus(list);
    log->SelectRow(static_cast<int>(child) - 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT id) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
      return E_POINTER;
    const LONG child = ChildOf(id);
    if (child < 0) return E_INVALIDARG;
    RECT place{};
    // Both branches fill `place` in the list's client coordinates; the mapping after them turns
    // its two corners into screen coordinates, which this method must return.
    if (child == CHILDID_SELF) {
      ::GetClientRect(list, &place);
    } else {
      ::SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(child - 1),
                     reinterpret_cast<LPARAM>(&place));
    }
    ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&place), 2);
    *left = place.left;
    *top = place.top;
    *width = place.right - place.left;
    *height = place.bottom - place.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    end->vt = VT_EMPTY;
    const LONG from = ChildOf(start);
    if (from < 0) return E_INVALIDARG;
    const LONG count = log->LineCount();
    // 0 can mean "nowhere to go" because no move here ends on the list itself. With 3 lines, next
    // from 2 gives 3, while next from 3 and previous from 1 both give 0 and so S_FALSE.
    LONG to = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD: to = from == CHILDID_SELF && count > 0 ? 1 : 0; break;
      case NAVDIR_LASTCHILD: to = from == CHILDID_SELF ? count : 0; break;
      case NAVDIR_NEXT:
      case NAVDIR_DOWN: to = from > 0 && from < count ? from + 1 : 0; break;
      case NAVDIR_PREVIOUS:
      case NAVDIR_UP: to = from > 1 ? from - 1 : 0; break;
      default: break;
    }
    if (to == 0) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (hit == nullptr) return E_POINTER;
    hit->vt = VT_EMPTY;
    if (log == nullptr) return E_FAIL;
    // The point arrives in screen coordinates, while the control's messages take client ones.
    POINT point{x, y};
    ::ScreenToClient(list, &point);
    RECT client{};
    ::GetClientRect(list, &client);
    if (!::PtInRect(&client, point)) return S_FALSE;
    const LRESULT item = ::SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    hit->vt = VT_I4;
    // A high word of 0 means the low word is the row under the point, so row 4 becomes child 5;
    // otherwise the hit is on the list itself.
    hit->lVal = HIWORD(item) == 0 ? static_cast<LONG>(LOWORD(item)) + 1 : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
    const LONG child = ChildOf(id);
    if (child <= 0) return E_INVALIDARG;
    // Selected first, so the line being opened is also the current one when the callback runs.
    log->SelectRow(static_cast<int>(child) - 1);
    open(context, static_cast<int>(child) - 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  HWND list;
  // Borrowed, not owned: the LogBox must stay alive until Detach sets this to null.
  LogBox* log;  // none once the window has gone
  void (*open)(void*, int);
  void* context;
  // Starts at 1 for the reference LogAccessibility holds, which Detach releases.
  LONG references = 1;
};

void LogAccessibility::Attach(HWND list, LogBox& log, void (*open)(void*, int), void* context) {
  // Lets go of an object from an earlier Attach, which would otherwise leak with its log pointer
  // still set.
  Detach();
  list_ = new List(list, log, open, context);
}

void LogAccessibility::Detach() {
  if (list_ == nullptr) return;
  // Must come before Release: clients may keep the object alive after it, and this null is what
  // stops them from reaching the log.
  list_->log = nullptr;
  list_->Release();
  // Makes a second Detach, such as the destructor's, do nothing.
  list_ = nullptr;
}

// The client gets its own reference through LresultFromObject, so `list_` stays valid for later
// requests. Before Attach and after Detach the answer is 0, no object.
LRESULT LogAccessibility::Answer(WPARAM w) {
  if (list_ == nullptr) return 0;
  return ::LresultFromObject(__uuidof(IAccessible), w, static_cast<IAccessible*>(list_));
}

}  // namespace quarnel::win32
