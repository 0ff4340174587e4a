#ifndef KESTRAVO_SUPPORT_LOCAL_DATE_H_
#define KESTRAVO_SUPPORT_LOCAL_DATE_H_

/// A calendar date; month 1 to 12, day 1 to 31.
struct Date {
  int year;
  int month;
  int day;
};

/// Today's date by the system's local time.
Date Today();

#endif  // KESTRAVO_SUPPORT_LOCAL_DATE_H_
