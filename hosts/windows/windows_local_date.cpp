#include "support/local_date.h"

#include <windows.h>

// The local date as Windows keeps it: the time zone and daylight saving time of the
// machine, as a DOS program's date was.
Date Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay};
}
