// The C++ headers need C++20 (std::span, designated initializers): an older language stops here,
// with this one message, before anything that would fail less clearly.
#pragma once

#if defined(_MSVC_LANG)
#define VOKPAK_CXX_VERSION _MSVC_LANG
#else
#define VOKPAK_CXX_VERSION __cplusplus
#endif
// 201709 is C++20 as some compilers named it before its release (GCC 10's -std=c++20).
#if VOKPAK_CXX_VERSION < 201709L
#error "vokpak's C++ headers need C++20: -std=c++20 (MSVC: /std:c++20), or use vokpak/vokpak.h"
// A header that does not exist stops the compiler here, where #error alone would go on to the
// errors of everything that needs C++20.
#include <vokpak/stop: C++20 needed>
#endif
#undef VOKPAK_CXX_VERSION
