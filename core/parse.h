// Small text readers shared by the CSV, map file, console and database code.
// Texts end with a zero byte. A field ends at a comma, a line end (CR or LF) or the zero byte;
// the CSV readers always leave the cursor past their own field (and its comma), whatever the
// field holds, so one odd value never shifts the columns after it.
#pragma once

struct NPdata;

// A non-negative integer from the start of a text: leading spaces and tabs and one sign or
// other mark are passed over, a "-" gives 0, a letter gives 0. Wraps at 32 bits.
int npStrToInt(const char* text);

// The integer of the field at the cursor (read as npStrToInt reads it, within the field);
// the cursor moves past the field and past its comma. An empty field gives 0 and consumes
// only itself. The cursor stops on a line end or the terminator.
int npCSVtoInt(const char** cursor);
int npCSVtoInt(char** cursor);

// The integer of the field at the cursor with its sign ("-" or "+" after blanks), the digits up
// to the first other character; moves the cursor as npCSVtoInt does. Wraps at 32 bits.
int npCSVtoSigned(const char** cursor);

// The float of the field at the cursor ("-" and "+" signs, fraction, exponent); moves the
// cursor as npCSVtoInt does. A field with no digits (letters, "inf", "nan") gives 0.
float npCSVtoFloat(const char** cursor);
float npCSVtoFloat(char** cursor);

// A heap copy of the text that the caller frees with free(); NULL gives an empty text.
// NULL only when memory runs out.
char* npNewStrcpy(const char* text, NPdata* data);

// The first character that is not a tab, line feed, carriage return or space within the first
// length characters; NULL when they are all blanks.
const char* npSkipBlanks(const char* text, int length);
char* npSkipBlanks(char* text, int length);

// The index just past the first line end (LF, CR, or CR LF) within length; length without one.
int npLineLength(const char* text, int length);

// The index of the last CR or LF before index pos; 0 when there is none.
int npLastLineBreak(const char* text, int pos);

// Prints the text, then tells whether its first character after spaces and tabs is a digit.
bool npStrIsNumber(const char* text, int length);

// Reads "first:last" or "first-last" (or a lone number, then last = first); returns the count
// last - first + 1.
int npParseRange(int* first, int* last, const char* text, int length);
