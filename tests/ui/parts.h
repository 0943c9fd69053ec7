// A window's part found by its object name, as the tests and the benchmark reach the window's
// private widgets.
#pragma once

#include <QObject>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace quarnel {

template <typename T>
T* Part(const QObject& owner, const char* name) {
  T* part = owner.findChild<T*>(QString::fromLatin1(name));
  if (part == nullptr) {
    std::fprintf(stderr, "no part named %s\n", name);
    std::abort();
  }
  return part;
}

}  // namespace quarnel
