#include "startup/state/Layout.h"

#include <cstdio>

namespace tn::layout {

std::string Stamp(const platform::LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

std::string BackupFolder(const std::string& appPath, const platform::LocalTime& t) {
  return appPath + "\\Back" + Stamp(t);
}

}  // namespace tn::layout
