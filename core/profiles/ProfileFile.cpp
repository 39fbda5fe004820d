/*
 * Reads, writes and checks profile files, which hold the profile image, then the macro records,
 * then the pool of key texts. Decoding is one routine that takes its bytes through a callback, so
 * memory and disk sources obey the same checks. Loading and saving prepare everything in separate
 * objects and move them into the configuration under its lock only after each step has succeeded,
 * so a failure leaves the loaded profile as it was.
 */
#include "core/profiles/ProfileFile.h"

#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/base/UserPrompt.h"
#include "core/profiles/ProfileFileHeader.h"
#include "core/profiles/ProfileValues.h"
#include "core/profiles/TextPool.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

namespace tesselix {

namespace {

// With takeLock false the returned lock owns nothing and the caller must already hold the
// configuration lock. Otherwise the lock lasts as long as the returned object, so the result has
// to be kept in a variable.
std::unique_lock<std::recursive_mutex> LockConfigurationIf(bool takeLock) {
    std::unique_lock lock(ConfigurationLock(), std::defer_lock);
    if (takeLock) {
        lock.lock();
    }
    return lock;
}

// The path as the user should see it: absolute, in UTF-8.
std::string PathText(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    const std::u8string text = (error ? path : full).u8string();
    return std::string(text.begin(), text.end());
}

// The largest valid file: the most macros and a pool with the longest text for every key.
constexpr std::uint64_t kMaxProfileFileSize =
    kProfileImageSize + std::uint64_t{kMaxMacros} * kMacroRecordSize + kMaxTextPoolBytes;

// A name that fills the whole field has no terminator; it is cut to the longest name.
void TerminateName(MacroRecord& record) {
    if (std::ranges::find(record.name, u'\0') == record.name.end()) {
        SetMacroName(record, MacroName(record));
    }
}

} // namespace

// Changes the image it is given: the header, and through BuildTextPool the text offsets, are those
// of the new file. A caller that must keep the old state on failure passes a copy, as
// SaveProfileFile does.
std::optional<std::vector<std::uint8_t>> EncodeProfileFile(ProfileImage& image,
                                                           const CKeyTextTable& texts,
                                                           std::span<const MacroRecord> macros) {
    // The header stores the count in 16 bits, so a larger one would be cut by the cast below.
    if (macros.size() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    // Built before anything else because the header needs its size, and because the image may be
    // encoded only after its text offsets are set.
    const std::vector<std::uint8_t> pool = BuildTextPool(image, texts);
    const std::uint64_t fileSize = ProfileFileSize(macros.size(), pool.size());
    if (fileSize >= kProfileFileSizeLimit) {
        return std::nullopt;
    }
    // Written into the image's header area, so it has to come before EncodeProfileImage, which
    // puts it into the file with the rest.
    WriteProfileHeader(std::span(image.headerArea).first<kProfileHeaderSize>(),
                       static_cast<std::uint16_t>(macros.size()),
                       static_cast<std::uint32_t>(pool.size()));

    std::vector<std::uint8_t> bytes(fileSize);
    const std::span<std::uint8_t> out(bytes);
    EncodeProfileImage(image, out.first<kProfileImageSize>());
    std::size_t at = kProfileImageSize;
    for (const MacroRecord& macro : macros) {
        EncodeMacroRecord(macro, out.subspan(at).first<kMacroRecordSize>());
        at += kMacroRecordSize;
    }
    // After the loop `at` is the image size plus one record size per macro, the same place
    // DecodeProfileParts computes for the pool.
    std::ranges::copy(pool, out.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

namespace {

// The parts of a profile file of `fileSize` bytes, taken through `piece(offset, length)`,
// which gives those bytes or nothing. The macro records are taken one at a time and only
// when `withMacros`: they cannot be invalid, so a check of the file skips them.
template <typename Piece>
std::optional<ProfileFileContents> DecodeProfileParts(std::uint64_t fileSize, Piece piece,
                                                      bool withMacros) {
    if (fileSize < kProfileImageSize || fileSize > kMaxProfileFileSize) {
        return std::nullopt;
    }
    const std::optional<std::span<const std::uint8_t>> imageBytes = piece(0, kProfileImageSize);
    if (!imageBytes) {
        return std::nullopt;
    }
    const auto image = imageBytes->first<kProfileImageSize>();
    const ProfileHeader header = ReadProfileHeader(image.first<kProfileHeaderSize>());
    if (header.textBytes > kMaxTextPoolBytes) {
        return std::nullopt;
    }
    // Computed in 64 bits so the product cannot wrap. The check below proves that the records and
    // the pool lie inside the file before memory is reserved for the records; bytes after the pool
    // are not read.
    const std::uint64_t poolAt =
        kProfileImageSize + std::uint64_t{header.macroCount} * kMacroRecordSize;
    if (poolAt + header.textBytes > fileSize) {
        return std::nullopt;
    }

    ProfileFileContents contents;
    contents.image = std::make_unique<ProfileImage>();
    // Must be done before the next call of `piece`: a source may reuse one buffer, which makes the
    // earlier bytes invalid. Each macro record is decoded at once for the same reason.
    DecodeProfileImage(image, *contents.image);
    if (withMacros) {
        contents.macros.resize(header.macroCount);
        std::uint64_t at = kProfileImageSize;
        for (MacroRecord& macro : contents.macros) {
            const std::optional<std::span<const std::uint8_t>> record = piece(at, kMacroRecordSize);
            if (!record) {
                return std::nullopt;
            }
            DecodeMacroRecord(record->first<kMacroRecordSize>(), macro);
            TerminateName(macro);
            at += kMacroRecordSize;
        }
    }
    // Taken last because the pool is read against the decoded image.
    const std::optional<std::span<const std::uint8_t>> pool = piece(poolAt, header.textBytes);
    if (!pool || !ReadTextPool(*contents.image, *pool, contents.texts)) {
        return std::nullopt;
    }
    return contents;
}

// A profile file decoded from the file itself, a piece at a time.
std::optional<ProfileFileContents> DecodeProfileFileAt(const CFilePieces& file, bool withMacros) {
    std::vector<std::uint8_t> buffer;
    // Each call overwrites the bytes of the call before, so only the latest piece may be used. The
    // buffer never grows beyond the largest piece.
    const auto piece = [&](std::uint64_t offset,
                           std::size_t length) -> std::optional<std::span<const std::uint8_t>> {
        buffer.resize(length);
        if (!file.ReadAt(offset, buffer)) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(buffer);
    };
    return DecodeProfileParts(file.Size(), piece, withMacros);
}

} // namespace

// The callback needs no bounds check of its own, as DecodeProfileParts compares each range with
// the size before asking for it.
std::optional<ProfileFileContents> DecodeProfileFile(std::span<const std::uint8_t> bytes) {
    const auto piece = [bytes](std::uint64_t offset, std::size_t length) {
        return std::optional(bytes.subspan(static_cast<std::size_t>(offset), length));
    };
    return DecodeProfileParts(bytes.size(), piece, true);
}

std::unique_ptr<ProfileImage> DefaultProfileImage() {
    auto image = std::make_unique<ProfileImage>();
    const std::span<std::uint8_t, kImageHeaderAreaSize> headerArea(image->headerArea);
    // The zeros are the macro count and the text size: a default profile has neither.
    WriteProfileHeader(headerArea.first<kProfileHeaderSize>(), 0, 0);
    WriteDeviceBlock(headerArea.subspan<kDeviceBlockOffset, kDeviceBlockSize>());
    ResetKeyAreas(*image);
    return image;
}

bool CreateDefaultImage(const std::filesystem::path& path) {
    try {
        // With no macros and no texts the file is the image alone.
        std::vector<std::uint8_t> bytes(kProfileImageSize);
        EncodeProfileImage(*DefaultProfileImage(), std::span(bytes).first<kProfileImageSize>());
        return WriteFileAtomically(path, std::span<const std::uint8_t>(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CreateDefaultImage(Configuration& configuration) {
    try {
        // Whatever can run out of memory is made before the lock is taken, so a failure changes
        // nothing.
        std::unique_ptr<ProfileImage> image = DefaultProfileImage();
        CKeyTextTable texts;
        const std::lock_guard lock(ConfigurationLock());
        configuration.image = std::move(image);
        configuration.texts = std::move(texts);
        configuration.macros.Release();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The lock is held through the write, so the file shows one state of the configuration. With
// takeLock false the caller holds it.
bool SaveProfileFile(Configuration& configuration, const std::filesystem::path& path,
                     bool takeLock) {
    const auto lock = LockConfigurationIf(takeLock);
    if (!configuration.image) {
        return false;
    }
    try {
        // The image takes the new header and offsets only once the file is written.
        auto written = std::make_unique<ProfileImage>(*configuration.image);
        const auto bytes =
            EncodeProfileFile(*written, configuration.texts, configuration.macros.Records());
        if (!bytes || !WriteFileAtomically(path, std::span<const std::uint8_t>(*bytes))) {
            return false;
        }
        // From here the image in memory has the same header and text offsets as the file.
        configuration.image = std::move(written);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Replaces a cache file that is already there and never creates one; without it the result is
// false.
bool SaveActiveCache(Configuration& configuration, const ProfilePlaces& places, int activeProfile,
                     bool takeLock) {
    const auto lock = LockConfigurationIf(takeLock);
    const std::filesystem::path cache = CachePath(places, activeProfile);
    std::error_code error;
    if (cache.empty() || !std::filesystem::exists(cache, error)) {
        return false;
    }
    // The lock is held by now, taken above or by the caller, so it is not asked for again.
    return SaveProfileFile(configuration, cache, false);
}

// The user is told only when the header or the contents are wrong. A path that is no regular file,
// a size out of range, a failed read and short memory are reported through the return value alone.
int ValidateProfileFile(const std::filesystem::path& path, CUserPrompt& prompt) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return kProfileFileInvalid;
    }
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    // The error is tested first because file_size gives no usable size when it fails.
    if (error || fileSize < kProfileImageSize || fileSize >= kProfileFileSizeLimit) {
        return kProfileFileInvalid;
    }
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint8_t, kProfileHeaderSize> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (!in || in.gcount() != static_cast<std::streamsize>(header.size())) {
        return kProfileFileUnreadable;
    }
    if (IsValidProfileHeader(header, fileSize) && fileSize <= kMaxProfileFileSize) {
        // The whole file must decode too: texts inside the pool, none longer than a key
        // text, together no more than the pool holds.
        try {
            const CFilePieces file(path, kMaxProfileFileSize);
            if (file.Status() == FileReadStatus::Unreadable) {
                return kProfileFileUnreadable;
            }
            // Macro records are skipped here. A file that fails to decode, or has any other
            // status, goes on to the message below.
            if (file.Status() == FileReadStatus::Read && DecodeProfileFileAt(file, false)) {
                return kProfileFileValid;
            }
        } catch (const std::bad_alloc&) {
            return kProfileFileNoMemory;
        }
    }
    prompt.Ask(FormatText(Text("PROFILE_FORMAT_ERROR"), {PathText(path)}), PromptButtons::Ok,
               PromptIcon::Error);
    return kProfileFileInvalid;
}

// A null valueProblems skips the check of the values. With a list, one problem is enough to refuse
// the file; false with an empty list means that the file could not be read or decoded, or that
// memory was short.
bool LoadProfileFile(Configuration& configuration, const std::filesystem::path& path,
                     std::vector<std::string>* valueProblems) {
    try {
        if (valueProblems != nullptr) {
            valueProblems->clear();
        }
        const CFilePieces file(path, kMaxProfileFileSize);
        if (file.Status() != FileReadStatus::Read) {
            return false;
        }
        std::optional<ProfileFileContents> contents = DecodeProfileFileAt(file, true);
        if (!contents) {
            return false;
        }
        if (valueProblems != nullptr) {
            for (const ProfileValueProblem& problem :
                 FindProfileValueProblems(*contents->image, contents->macros)) {
                valueProblems->push_back(DescribeProfileValueProblem(problem, contents->macros));
            }
            if (!valueProblems->empty()) {
                return false;
            }
        }
        // Taken only now, so reading and checking the file does not hold up others. The three
        // parts change under one lock, because the key records of the image refer to the texts and
        // macros that came with it.
        const std::lock_guard lock(ConfigurationLock());
        configuration.image = std::move(contents->image);
        configuration.texts = std::move(contents->texts);
        configuration.macros.Replace(std::move(contents->macros));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tesselix
