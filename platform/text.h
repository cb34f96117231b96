#pragma once
// Small text functions over C strings and 8-bit texts. Mind the conventions:
// the C-string functions give 0-based indexes and -1 for "none"; the text
// functions give 1-based positions and 0 for "none".

#include "platform/system.h"

int isalnumChar(const char* s);    // 1 when every character is an ASCII letter or digit
int isalFirsrChar(const char* s);  // index of the first letter or digit, -1 when none
int isalEndChar(const char* s);    // index of the last letter or digit, -1 when none
void Delete_Last_Symbol(char* s, int mode);  // 0 any, 1 a line feed, 2 a tab
int search_num_char(const char* s, char c, int n);
int LastPosChar(const AnsiString& s, const AnsiString& pattern);
void GetDateTime_File(const AnsiString& path, AnsiString& out, int withTime);

// A path for a shell command line: in single quotes, each quote inside
// written as '\'' so that no path can end the quoting early, and a relative
// path that starts with '-' led by "./" so that no command takes it for an option.
AnsiString QuotedPath(const AnsiString& path);

// Text from the network made fit for a terminal, a message box or the log:
// its first line only, without control characters, at most `max` bytes
// ("..." marks a cut).
AnsiString PrintableLine(const AnsiString& text, size_t max = 200);

// The text with the user name and password of every address in it taken
// out ("https://user:secret@host/x" becomes "https://host/x").
AnsiString WithoutCredentials(const AnsiString& text);

// A text as one field of a tab-separated line: backslash, tab, line feed and
// carriage return written as \\, \t, \n and \r; and back again.
AnsiString EscapedField(const AnsiString& text);
AnsiString UnescapedField(const AnsiString& field);

// 1-based position of `sub` in `s`, 0 when absent or `sub` is empty.
int Pos(const AnsiString& sub, const AnsiString& s);
// Removes `count` characters at the 1-based position `index`.
void Delete(AnsiString& s, int index, int count);
