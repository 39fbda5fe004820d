#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/keys/ProfileImage.h"
#include "core/macros/MacroRecord.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tesselix {

// The values of a profile file that its structure does not check: what a key is assigned
// and what a macro plays must be something the window or tesselixctl could have made, or
// the keyboard would silently be given something else (a key of an unknown code becomes
// "disabled", a missing macro plays the first one, a function index wraps).

// True when a key of kind "key" may carry this code: a key whose key-map entry the
// keyboard understands (a keyboard key or modifier, a mouse button, a wheel step).
bool IsKeyMapTarget(std::uint32_t code);

struct ProfileValueProblem {
    int area = -1; // a key's problem: its profile area (0 to 2) and key index
    int keyIndex = -1;
    int macroPosition = -1; // a macro's problem: its position in the file's list
    std::string message;    // what is wrong, with the value, e.g. "built-in function 201
                            // (valid: 1 to 11)"
};

// Every value out of range in the onboard profiles' key areas (area 3 is never used) and
// in the macros, in file order: a kind above 8; a key code the key map cannot carry; a
// reference to a macro the list does not hold; a multimedia index above 17; a built-in
// function index above 10 (shown as 1 to 11); macro numbers outside 1 to 100 or given
// twice, action counts above 2000, action kinds other than press and release, keys a
// macro cannot play, and delays above 40950 ms.
std::vector<ProfileValueProblem> FindProfileValueProblems(const ProfileImage& image,
                                                          std::span<const MacroRecord> macros);

// A problem with where it is, for a message: "profile 1, key F5: built-in function 201
// (valid: 1 to 11)" or "macro 4 \"Bad\": action 1: kind 7 (valid: 0 press, 1 release)".
// `macros` is the list the problems were found in.
std::string DescribeProfileValueProblem(const ProfileValueProblem& problem,
                                        std::span<const MacroRecord> macros);

// The message of a restore that wrote nothing: the current language's failure text, then
// the first three value problems (as DescribeProfileValueProblem gives them) and how many
// more there are.
std::string RestoreFailureMessage(std::span<const std::string> valueProblems);

} // namespace tesselix
