#pragma once
// Code pages. The program's text is single-byte in the ANSI code page
// (Windows-1252 unless the registry's ACP says otherwise); stored data may be in
// the OEM code page (437 unless OEMCP says otherwise).
#include <span>
#include <string>
#include <string_view>

namespace platform {

// In place and length-preserving; a character with no counterpart becomes '?'.
void AnsiToOem(std::span<char> text);
void OemToAnsi(std::span<char> text);

// UTF-8 at the borders with the window system and the file system.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);  // unmappable characters become '?'

int AnsiCodePage();
int OemCodePage();

}  // namespace platform
