// The compose table (dead keys and the Compose key) that the window system reads as the window
// opens: only the sequences that give a character of code page 852, instead of the locale's whole
// table, whose reading costs every start about 11 ms. The suite takes no other character anyway.
#pragma once

// The sequences, in the window system's compose file syntax (generated at build time by
// tools/composegen from the window system's UTF-8 table); empty when the build had none.
extern const char kCodePageCompose[];

// While it lives, a window opened reads kCodePageCompose in place of the locale's table, where that
// table is the one it was made from: the locale's table is the UTF-8 one, XCOMPOSEFILE is not set
// and there is no ~/.XCompose (a user's own table is always read as it is).
class CodePageCompose {
public:
    CodePageCompose();
    ~CodePageCompose();
    CodePageCompose(const CodePageCompose&) = delete;
    CodePageCompose& operator=(const CodePageCompose&) = delete;

private:
    int file_ = -1;  // the table, in memory
};
