#pragma once

#include "core/keys/Configuration.h"
#include "core/keys/ProfileImage.h"
#include "core/macros/MacroRecord.h"
#include "core/profiles/ProfileFolder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesselix {

class CUserPrompt;

// Profile files ("*.tpx", and the cache files "$Profile<n>"): the profile image (32-byte
// header, 32-byte device block, 2048 key records), then the macro records in list order,
// then the text pool of the program and text keys. All integers little-endian.

// Results of ValidateProfileFile; only kProfileFileValid means valid.
inline constexpr int kProfileFileValid = 1;
inline constexpr int kProfileFileInvalid = 0;
inline constexpr int kProfileFileUnreadable = 254;
inline constexpr int kProfileFileNoMemory = 253;

// What a profile file holds, decoded and complete, ready to be installed.
struct ProfileFileContents {
    std::unique_ptr<ProfileImage> image;
    CKeyTextTable texts;
    std::vector<MacroRecord> macros;
};

// The bytes of a profile file for this image, texts and macros. `image` receives the
// header of the file and the pool offsets of its texts, as the file has them. Nothing when
// the file would not fit its 16- and 32-bit size fields.
std::optional<std::vector<std::uint8_t>> EncodeProfileFile(ProfileImage& image,
                                                           const CKeyTextTable& texts,
                                                           std::span<const MacroRecord> macros);

// Decodes a profile file from the bytes it has, reading only inside them. The header is
// not validated; the count of macros and the pool size are taken from it. Nothing when the
// bytes end before the image, the macros or the pool the header announces, when they or
// the pool are larger than a valid file holds, or when the texts are not as ReadTextPool
// takes them. A macro name without a
// terminator is cut to 249 characters.
std::optional<ProfileFileContents> DecodeProfileFile(std::span<const std::uint8_t> bytes);

// A fresh image: header of an empty file, the device block, default key areas.
std::unique_ptr<ProfileImage> DefaultProfileImage();

// Writes a fresh image as a profile file at `path`, replacing any file there. False when
// the file could not be written.
bool CreateDefaultImage(const std::filesystem::path& path);

// Installs a fresh image with no macros and no texts as the configuration. False when
// memory is short; the configuration is then unchanged.
bool CreateDefaultImage(Configuration& configuration);

// Writes the configuration's image, macros and texts to `path`, with `takeLock` under the
// configuration lock (otherwise the caller holds it). The file is replaced only when
// everything was written, so a failed save keeps the previous file. On success the image
// holds the header and text offsets that were written. False when no image is loaded or
// the file could not be written.
bool SaveProfileFile(Configuration& configuration, const std::filesystem::path& path,
                     bool takeLock);

// Saves to the cache file of `activeProfile`, the keyboard's active profile, but only when
// that file exists already. False when it does not, when the profile is not 0 to 2, or the
// save fails.
bool SaveActiveCache(Configuration& configuration, const ProfilePlaces& places, int activeProfile,
                     bool takeLock);

// kProfileFileValid when `path` is a valid profile file. kProfileFileInvalid when it is
// missing, smaller than an image or 4 GiB or more (silently), or when its header is
// invalid, its size is not the header's totalSize, it is larger than any valid file can be
// or its contents do not decode (after telling the user with PROFILE_FORMAT_ERROR and the
// file's full path). kProfileFileUnreadable when it cannot be read, kProfileFileNoMemory
// when memory is short. A file whose header is valid is read and decoded once, so the
// check needs memory for at most the largest valid file.
int ValidateProfileFile(const std::filesystem::path& path, CUserPrompt& prompt);

// Replaces the configuration's image, texts and macros with the file's contents. The file
// is decoded completely first and then installed in one step under the configuration lock;
// when anything fails (missing file, short memory, contents as DecodeProfileFile refuses
// them) the configuration is left as it was and false returned. Does not validate.
// With `valueProblems`, the file is also refused when a value is out of range (what
// FindProfileValueProblems finds): a file a person restores is written into the keyboard,
// which would silently play something else. The problems are described there, in file
// order; empty when the file was installed or did not decode.
bool LoadProfileFile(Configuration& configuration, const std::filesystem::path& path,
                     std::vector<std::string>* valueProblems = nullptr);

} // namespace tesselix
