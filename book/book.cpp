#include "book/book.h"

// The book files are not read yet: report that the random tables cannot be opened,
// which makes the engine play without a book.
extern "C" int INITIALIZE(const char*, const char*) { return 2; }

extern "C" void CLOSE_BOOK() {}
