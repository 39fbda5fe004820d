#pragma once

// The words of keys, functions and effects are the core's, shared with the session bus.
#include "core/keys/KeyWords.h"
