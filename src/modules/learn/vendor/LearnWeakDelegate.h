#pragma once
// The classroom's receivers are held like every other delegate of the program.

#include "general/utils/WeakDelegate.h"

template <typename I> using LearnWeakDelegate = WeakDelegate<I>;
