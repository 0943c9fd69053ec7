#include "log_accessibility.h"

#include <initguid.h>
#include <oleacc.h>

#include "log_box.h"
#include "text.h"
#include "window_texts.h"

namespace quarnel::win32 {

std::wstring LineName(const LogBox& log, DWORD child) {
  if (child == CHILDID_SELF || child > static_cast<DWORD>(log.LineCount())) return {};
  return Wide(log.TextAt(static_cast<int>(child) - 1));
}

// Answers for every child of the list: each line's name, read when asked.
struct LogAccessibility::Server final : IAccPropServer {
  Server(IAccPropServices& services, const LogBox& log) : services(services), log(log) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == IID_IUnknown || id == IID_IAccPropServer) {
      *object = static_cast<IAccPropServer*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetPropValue(const BYTE* identity, DWORD length, MSAAPROPID property, VARIANT* value,
                                         BOOL* has) override {
    if (value == nullptr || has == nullptr) return E_POINTER;
    *has = FALSE;
    ::VariantInit(value);
    HWND window = nullptr;
    DWORD object = 0;
    DWORD child = 0;
    if (property != PROPID_ACC_NAME || live == false ||
        FAILED(services.DecomposeHwndIdentityString(identity, length, &window, &object, &child)) ||
        child == CHILDID_SELF) {
      return S_OK;
    }
    const std::wstring name = LineName(log, child);
    value->vt = VT_BSTR;
    value->bstrVal = ::SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    *has = TRUE;
    return S_OK;
  }

  IAccPropServices& services;
  const LogBox& log;
  LONG references = 1;
  bool live = true;  // false once the window has gone, for a reader still holding us
};

bool LogAccessibility::Attach(HWND list, const LogBox& log) {
  comStarted_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IAccPropServices* services = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&services)))) {
    return false;
  }
  services_ = services;
  list_ = list;
  services->SetHwndPropStr(list, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                           Wide(kLogName).c_str());
  server_ = new Server(*services, log);
  const MSAAPROPID properties[] = {PROPID_ACC_NAME};
  return SUCCEEDED(services->SetHwndPropServer(list, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 1,
                                               server_, ANNO_CONTAINER));
}

void LogAccessibility::Detach() {
  auto* services = static_cast<IAccPropServices*>(services_);
  if (services != nullptr) {
    const MSAAPROPID properties[] = {PROPID_ACC_NAME};
    services->ClearHwndProps(list_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties, 1);
    services->Release();
  }
  if (server_ != nullptr) {
    server_->live = false;
    server_->Release();
  }
  services_ = nullptr;
  server_ = nullptr;
  if (comStarted_) ::CoUninitialize();
  comStarted_ = false;
}

}  // namespace quarnel::win32
