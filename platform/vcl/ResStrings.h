// The class library's message texts. Each program links exactly one translation: vcl_texts_en
// (ResStringsEnglish.cpp) or vcl_texts_fr (ResStringsFrench.cpp). The quoted forms are relied on
// verbatim by users' programs, so they never change.
#pragma once

namespace vcl {

extern const char* const SInvalidRegType;    // '%s': value name
extern const char* const SRegSetDataFailed;  // '%s': value name
extern const char* const SRegGetDataFailed;  // '%s': value name
extern const char* const SRegCreateFailed;   // %s: key
extern const char* const SRegReadOnly;       // %s: the settings database's path
extern const char* const SInvalidInteger;    // '%s': the text
extern const char* const SFOpenError;        // "%s": file name, %s: the system's reason
extern const char* const SInvalidBitmap;
extern const char* const SUnknownExtension;  // .%s: the extension without its dot
extern const char* const SInvalidImageSize;
extern const char* const SListIndexError;    // %d: the index

}  // namespace vcl
