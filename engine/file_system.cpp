#include "file_system.h"

namespace quarnel {

FileError::FileError(const std::string& operation, const std::string& path, int code)
    : std::runtime_error(operation + " " + path + ": " + SystemErrorText(code)),
      path_(path),
      code_(code) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.Release();
    path_ = std::move(other.path_);
  }
  return *this;
}

NativeHandle Handle::Release() {
  const NativeHandle handle = handle_;
  handle_ = kNoHandle;
  return handle;
}

void Handle::Close() {
  if (handle_ != kNoHandle) CloseNativeHandle(handle_);
  handle_ = kNoHandle;
}

}  // namespace quarnel
