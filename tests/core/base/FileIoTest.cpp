/*
 * Runs the file helpers on real files and checks both what they return and what they leave on
 * disk: contents, modes, links and stray temporaries. Each test builds its tree in a TempDir of
 * its own, so no files pass from one test to the next. The link tables build a small tree per row,
 * then compare the write's result with what the disk shows afterwards. Files and links of other
 * users can only be made as root, while the unreadable-file test needs a user who is not root, so
 * full coverage takes a run as each.
 */
#include "core/base/FileIo.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesselix {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission
// bits together with setuid, setgid and sticky. A failed call gives 0xFFFF, which is larger than
// 07777 and so can never equal a real mode in a comparison.
unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFu;
}

TEST(FileIo, ReplacesWholeFilesAndKeepsBinaryBytes) {
    test::TempDir dir;
    const auto path = dir / "data.bin";
    // An absent file reads as nullopt, which keeps it apart from an empty file, whose contents are
    // an empty string.
    EXPECT_EQ(ReadWholeFile(path), std::nullopt);

    // The length has to be given: the literal starts with a zero byte, so a string built from the
    // pointer alone would be empty. The \r\n pair would show a newline translation, and the last
    // zero byte a cut at the end.
    const std::string bytes("\x00\x01\xFF\r\n\x00", 6);
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    EXPECT_EQ(ReadWholeFile(path), bytes);
    // Five bytes replace six, so a write that only overwrote the start of the old contents would
    // leave one byte behind.
    ASSERT_TRUE(WriteFileAtomically(path, "short"));
    EXPECT_EQ(ReadWholeFile(path), "short");
    // A default-constructed directory_iterator is the end, so the distance counts the folder's
    // entries. The one entry is data.bin itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

// What a write leaves behind, by what stood at the target before.
TEST(FileIo, AtomicWritesKeepModesAndWriteThroughLinks) {
    struct Case {
        // existingMode has no effect when existing is false, as nothing is created before the
        // write in that row.
        const char* what;
        bool existing;
        unsigned existingMode;
        bool targetIsLink;
        unsigned expectedMode;
    };
    const Case cases[] = {
        {"absent: private", false, 0, false, 0600},
        {"existing 0600 stays 0600", true, 0600, false, 0600},
        {"existing 0644 stays 0644", true, 0644, false, 0644},
        {"existing 0640 stays 0640", true, 0640, false, 0640},
        {"a link: its target is written, the link stays", true, 0644, true, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path real = dir / "real.ini";
        // Without a link both names are the same path, so the checks on real below serve the plain
        // rows and the link row alike.
        const fs::path target = c.targetIsLink ? dir / "link.ini" : real;
        if (c.existing) {
            // A new file comes out as 0600, as the first row expects, so the mode of the row is
            // set afterwards. Setting it explicitly also keeps the umask out of the result.
            ASSERT_TRUE(WriteFileAtomically(real, "old"));
            fs::permissions(real, static_cast<fs::perms>(c.existingMode));
        }
        if (c.targetIsLink) {
            // The link holds a relative name, which counts from the link's own folder. A write
            // that resolved it against the working directory of the process would miss real.ini.
            fs::create_symlink("real.ini", target);
        }
        ASSERT_TRUE(WriteFileAtomically(target, "new"));
        EXPECT_EQ(ReadWholeFile(real), "new");
        EXPECT_EQ(ModeOf(real), c.expectedMode);
        EXPECT_EQ(fs::is_symlink(target), c.targetIsLink);
        // The link row has two entries, real.ini and link.ini. The other rows have only real.ini.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
                  c.targetIsLink ? 2 : 1)
            << "no temporary file is left";
    }
}

// A link at the destination is written through only when it is the user's own and no one
// else may write its folder: anyone else's link, or any link in a shared folder, could
// have been planted to make the write replace (or create) a file of the user's elsewhere.
TEST(FileIo, WritesThroughOnlyTheUsersOwnLinksInFoldersNoOneElseWrites) {
    struct Case {
        const char* what;
        bool othersLink;     // owned by another user (needs root to plant)
        // The folder's mode counts even when the link is the user's own: 01777 and 0775 both let
        // someone else write, so these rows are refused, while 0755 only lets others read and is
        // accepted.
        unsigned folderMode; // of the folder that holds the link
        bool dangling;       // the link's target does not exist yet
        bool written;
    };
    const Case cases[] = {
        {"own link, private folder", false, 0700, false, true},
        {"own link, 0755 folder", false, 0755, false, true},
        {"own dangling link, private folder", false, 0700, true, true},
        {"own link, sticky shared folder", false, 01777, false, false},
        {"own dangling link, shared folder", false, 01777, true, false},
        {"own link, group-writable folder", false, 0775, false, false},
        {"another user's link, sticky shared folder", true, 01777, false, false},
        {"another user's dangling link, sticky shared folder", true, 01777, true, false},
        {"another user's link, private folder", true, 0700, false, false},
        {"another user's dangling link, private folder", true, 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path shared = dir / "shared";
        const fs::path victimFolder = dir / "private";
        fs::create_directory(shared);
        fs::create_directory(victimFolder);
        // The target's folder is private in each row, so the verdict can depend only on the link
        // and on the folder that holds it.
        fs::permissions(victimFolder, static_cast<fs::perms>(0700));
        const fs::path victim = victimFolder / "victim";
        // In a dangling row the victim is left out, so a write that followed the link would show
        // itself by creating the file.
        if (!c.dangling) {
            ASSERT_TRUE(WriteFileAtomically(victim, "theirs"));
        }
        const fs::path link = shared / "backup.tpx";
        fs::create_symlink(victim, link);
        // lchown changes the owner of the link itself, where chown would go through it to the
        // victim. Rows with the user's own link never reach the call. Without root the call fails
        // and the last four rows are left out without a failure.
        if (c.othersLink && ::lchown(link.c_str(), 65534, 65534) != 0) {
            continue; // another user's link needs root to plant
        }
        fs::permissions(shared, static_cast<fs::perms>(c.folderMode));

        EXPECT_EQ(WriteFileAtomically(link, "new"), c.written);
        // Both questions are asked after the write and must agree with it. In the row with the
        // user's own dangling link the write has created the target by then, so they see a link
        // that leads to a file.
        EXPECT_EQ(IsLinkNotToFollow(link), !c.written);
        EXPECT_EQ(WriteProblemOf(link).empty(), c.written);
        if (c.written) {
            EXPECT_EQ(ReadWholeFile(victim), "new");
        } else if (c.dangling) {
            // symlink_status looks at the name itself and does not follow it, so even a dangling
            // link left at that name would count as something created.
            EXPECT_FALSE(fs::exists(fs::symlink_status(victim))) << "nothing created elsewhere";
        } else {
            EXPECT_EQ(ReadWholeFile(victim), "theirs");
        }
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays";
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
            << "no temporary file is left";
    }
}

// A chain is followed only while every link on it may be followed.
TEST(FileIo, AChainOfLinksIsRefusedAtItsFirstUntrustedLink) {
    test::TempDir dir;
    const fs::path mine = dir / "mine";
    const fs::path shared = dir / "shared";
    fs::create_directory(mine);
    fs::create_directory(shared);
    ASSERT_TRUE(WriteFileAtomically(mine / "real", "old"));
    // The first argument is where the link leads. The chain runs from mine/link to shared/hop and
    // back to mine/real, so it starts and ends in the user's own folder and only the middle hop
    // lies in a shared one.
    fs::create_symlink(shared / "hop", mine / "link");
    fs::create_symlink(mine / "real", shared / "hop");
    fs::permissions(shared, static_cast<fs::perms>(01777));

    // Both links belong to the user, so it is the mode of the folder around hop that decides.
    // Checking only the first link or only the final file would let this write through.
    EXPECT_FALSE(WriteFileAtomically(mine / "link", "new"));
    EXPECT_EQ(ReadWholeFile(mine / "real"), "old");
    EXPECT_FALSE(WriteProblemOf(mine / "link").empty());
    EXPECT_TRUE(WriteProblemOf(mine / "real").empty()) << "a plain file has no problem";
}

// A folder on the way to the file is a link: followed only when it could not have been
// planted, as the file's own link is; and so is every link in a followed link's target.
TEST(FileIo, FoldersOnTheWayAreFollowedOnlyThroughLinksNoOneElseCouldPlant) {
    struct Case {
        const char* what;
        bool othersLink;     // owned by another user (needs root to plant)
        unsigned folderMode; // of the folder that holds the link
        // Here drop leads to shared/hop, and hop leads to the victims folder. The holder folder is
        // private in that row, so the refusal can come only from the second link.
        bool throughSecond;  // the link leads through a second link in a shared folder
        bool written;
    };
    const Case cases[] = {
        {"own link, private folder", false, 0700, false, true},
        {"own link, 0755 folder", false, 0755, false, true},
        {"own link, sticky shared folder", false, 01777, false, false},
        {"another user's link, 0755 folder", true, 0755, false, false},
        {"own link whose target leads through a shared folder's link", false, 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path holder = dir / "holder";
        const fs::path victimFolder = dir / "victims";
        const fs::path shared = dir / "shared";
        for (const fs::path& folder : {holder, victimFolder, shared}) {
            fs::create_directory(folder);
        }
        fs::permissions(victimFolder, static_cast<fs::perms>(0700));
        ASSERT_TRUE(WriteFileAtomically(victimFolder / "backup.tpx", "theirs"));
        if (c.throughSecond) {
            fs::create_directory_symlink(victimFolder, shared / "hop");
            fs::create_directory_symlink(shared / "hop", holder / "drop");
        } else {
            fs::create_directory_symlink(victimFolder, holder / "drop");
        }
        if (c.othersLink && ::lchown((holder / "drop").c_str(), 65534, 65534) != 0) {
            continue; // another user's link needs root to plant
        }
        // The shared folder is open to others in each row, though only the last row's path goes
        // through it. Its mere presence beside the path must not cause a refusal.
        fs::permissions(shared, static_cast<fs::perms>(01777));
        fs::permissions(holder, static_cast<fs::perms>(c.folderMode));

        // The last name is a plain file and drop, the folder before it, is the link. Looking at
        // the final name alone would find nothing to refuse.
        const fs::path file = holder / "drop" / "backup.tpx";
        EXPECT_EQ(WriteProblemOf(file).empty(), c.written);
        EXPECT_EQ(WriteFileAtomically(file, "new"), c.written);
        EXPECT_EQ(ReadWholeFile(victimFolder / "backup.tpx"), c.written ? "new" : "theirs");
        // Opening a log has to follow the same rule as a write. trace.log does not exist yet, so a
        // file that appears in the victims folder proves the link was followed, and its absence
        // proves that a refused open created nothing.
        const int log = OpenPrivateFileForWriting(holder / "drop" / "trace.log");
        EXPECT_EQ(log >= 0, c.written);
        if (log >= 0) {
            ::close(log);
        }
        EXPECT_EQ(fs::exists(victimFolder / "trace.log"), c.written);
        fs::permissions(holder, fs::perms::owner_all);
    }
}

// WriteFileThroughTemporary takes the temporary's name from its caller, which lets the test put a
// link at exactly that name. The write must neither write through the link into the victim nor, on
// its way out, remove a name it did not create.
TEST(FileIo, ATemporaryNamePlantedAsALinkFailsTheWriteAndHarmsNothing) {
    test::TempDir dir;
    const fs::path target = dir / "wskb.ini";
    const fs::path victim = dir / "victim";
    ASSERT_TRUE(WriteFileAtomically(target, "mine"));
    ASSERT_TRUE(WriteFileAtomically(victim, "theirs"));
    const fs::path planted = dir / "planted";
    fs::create_symlink(victim, planted);

    EXPECT_FALSE(WriteFileThroughTemporary(target, planted, "new"));
    EXPECT_EQ(ReadWholeFile(victim), "theirs");
    EXPECT_EQ(ReadWholeFile(target), "mine");
    EXPECT_TRUE(fs::is_symlink(planted));
}

// The temporary file of a write that was cut short goes at the next write of the same file;
// what a live write holds, what is brand new, and what is not ours by name or owner stays.
TEST(FileIo, AWriteRemovesTheTemporaryFilesThatCutWritesOfItsFileLeft) {
    test::TempDir dir;
    const fs::path target = dir / "wskb.ini";
    // Makes a file of exactly the given name by going through a second name ending in ".making".
    // With old set, the file looks a minute old; otherwise it keeps the time of its making.
    const auto make = [&](const std::string& name, bool old) {
        const fs::path path = dir / name;
        EXPECT_TRUE(WriteFileThroughTemporary(path, dir / (name + ".making"), "half"));
        if (old) {
            // The first entry is the access time, which UTIME_OMIT leaves alone. The second sets
            // the modification time to 60 seconds ago.
            const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        return path;
    };
    // These two have no lock, are old and belong to the user, so both must go. The numbers differ
    // in length because the digits after ".tmp" have no fixed count.
    const fs::path left = make("wskb.ini.tmp123", true);
    const fs::path secondLeft = make("wskb.ini.tmp9", true);
    const fs::path inFlight = make("wskb.ini.tmp456", true);
    // A flock belongs to the open file description, so a second open in the same process meets the
    // lock as another process would. The descriptor has to stay open until after the write, since
    // closing it drops the lock.
    const int held = ::open(inFlight.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const fs::path justMade = make("wskb.ini.tmp789", false);
    // Near misses that are all old and unlocked, so only the name can spare them: no digits, a
    // letter after the digits, another file's temporary, no ".tmp" at all, and extra text in
    // front.
    const fs::path otherNames[] = {make("wskb.ini.tmp", true), make("wskb.ini.tmp12x", true),
                                   make("other.ini.tmp5", true), make("wskb.ini.old", true),
                                   make("xwskb.ini.tmp5", true)};
    // The name fits the pattern, but the entry is a link. A check that followed it would find an
    // unlocked file a minute old and take the link for a leftover.
    fs::create_symlink(dir / "other.ini.tmp5", dir / "wskb.ini.tmp42");
    const fs::path others = make("wskb.ini.tmp77", true);
    // Giving the file away leaves its modification time as it was, so it still looks old and only
    // its owner differs. Without root it stays the user's own, and its fate is not checked below.
    const bool root = ::geteuid() == 0 && ::chown(others.c_str(), 65534, 65534) == 0;

    ASSERT_TRUE(WriteFileAtomically(target, "new"));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(secondLeft));
    EXPECT_TRUE(fs::exists(inFlight)) << "a live write's file";
    EXPECT_TRUE(fs::exists(justMade)) << "perhaps a write that has not locked it yet";
    for (const fs::path& other : otherNames) {
        EXPECT_TRUE(fs::exists(other)) << other;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "wskb.ini.tmp42"));
    if (root) {
        EXPECT_TRUE(fs::exists(others)) << "another user's file";
    }
    ::close(held);
    EXPECT_EQ(ReadWholeFile(target), "new");
}

TEST(FileIo, TellsAMissingFileFromAnUnreadableOne) {
    // Permission bits do not stop root from reading, so the locked file would read normally and
    // the test would prove nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    test::TempDir dir;
    const fs::path locked = dir / "locked";
    ASSERT_TRUE(WriteFileAtomically(locked, "secret"));
    fs::permissions(locked, fs::perms::none);

    EXPECT_EQ(ReadFileIfPresent(dir / "absent").status, FileReadStatus::Missing);
    EXPECT_EQ(ReadFileIfPresent(locked).status, FileReadStatus::Unreadable);
    EXPECT_EQ(ReadFileIfPresent(dir.Path()).status, FileReadStatus::Unreadable) << "a folder";
    fs::permissions(locked, fs::perms::owner_read);
    const FileRead read = ReadFileIfPresent(locked);
    EXPECT_EQ(read.status, FileReadStatus::Read);
    EXPECT_EQ(read.bytes, "secret");
    // The limit is one byte below the six bytes of "secret", and the answer is TooLarge, not the
    // first five bytes.
    EXPECT_EQ(ReadFileIfPresent(locked, 5).status, FileReadStatus::TooLarge);
}

// Pieces are read where asked and only within the file; a FIFO is refused without
// waiting for a writer.
TEST(FileIo, ReadsPiecesOfARegularFileOnly) {
    test::TempDir dir;
    const fs::path file = dir / "pieces";
    ASSERT_TRUE(WriteFileAtomically(file, "0123456789"));

    // A limit equal to the size is still accepted; further down, 9 for the same ten bytes is
    // TooLarge.
    const CFilePieces pieces(file, 10);
    ASSERT_EQ(pieces.Status(), FileReadStatus::Read);
    EXPECT_EQ(pieces.Size(), 10u);
    struct Case {
        std::uintmax_t offset;
        std::size_t length;
        const char* expected; // null: refused
    };
    // A piece may end at the size but not pass it: 7+3 is 10 and is read, 8+3 is 11 and is
    // refused. An empty piece is fine at 10 but not at 11. In the last case offset plus length
    // wraps round to 0, so a check that simply added the two would accept it.
    const Case cases[] = {
        {0, 10, "0123456789"}, {7, 3, "789"},    {10, 0, ""},
        {8, 3, nullptr},       {11, 0, nullptr}, {~std::uintmax_t{0}, 1, nullptr},
    };
    for (const Case& c : cases) {
        // The filler shows a read that reports success without filling the whole buffer.
        std::string out(c.length, '?');
        const bool read =
            pieces.ReadAt(c.offset, {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
        EXPECT_EQ(read, c.expected != nullptr) << c.offset << "+" << c.length;
        if (read) {
            EXPECT_EQ(out, c.expected);
        }
    }

    EXPECT_EQ(CFilePieces(file, 9).Status(), FileReadStatus::TooLarge);
    EXPECT_EQ(CFilePieces(dir / "absent", 10).Status(), FileReadStatus::Missing);
    const fs::path fifo = dir / "fifo";
    // A plain blocking open of a FIFO waits until someone opens it for writing. No one does here,
    // so such an open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CFilePieces notAFile(fifo, 10);
    EXPECT_EQ(notAFile.Status(), FileReadStatus::Unreadable);
    std::uint8_t byte = 0;
    // An object whose opening failed can still be asked for a piece and answers false.
    EXPECT_FALSE(notAFile.ReadAt(0, {&byte, 1}));
}

// A log file opened for writing ends private however it existed before.
TEST(FileIo, AnExistingLogFileIsMadePrivate) {
    for (const unsigned mode : {0644u, 0666u, 0600u, 0400u}) {
        SCOPED_TRACE(mode);
        test::TempDir dir;
        const fs::path trace = dir / "trace.log";
        ASSERT_TRUE(WriteFileAtomically(trace, "old lines"));
        fs::permissions(trace, static_cast<fs::perms>(mode));
        const int descriptor = OpenPrivateFileForWriting(trace);
        // With 0400 the owner has no right to write, so the open fails for an ordinary user. Root
        // is not held back by the mode and goes on to the same checks as the other rows.
        if (mode == 0400u && ::geteuid() != 0) {
            EXPECT_LT(descriptor, 0) << "a file the user may not write stays as it is";
            continue;
        }
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
        EXPECT_EQ(ModeOf(trace), 0600u);
        EXPECT_EQ(ReadWholeFile(trace), "") << "started afresh";
    }
}

TEST(FileIo, CreatesPrivateFoldersAndKeepsExistingOnes) {
    test::TempDir dir;
    const fs::path folder = dir / "parent" / "QD-731";
    ASSERT_TRUE(CreatePrivateFolder(folder));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(dir / "parent"), 0700u) << "every folder made on the way is private";
    // 0750 differs from the 0700 of a new folder, so a second call that reset the mode would show.
    fs::permissions(folder, static_cast<fs::perms>(0750));
    ASSERT_TRUE(CreatePrivateFolder(folder));
    EXPECT_EQ(ModeOf(folder), 0750u) << "an existing folder is the user's choice";
}

// The per-user folder is trusted only when it is a real folder of this user that no one
// else may write; nothing there is fine, since it will be made private.
TEST(FileIo, AFolderIsTrustedOnlyWhenItIsTheUsersOwnAndClosedToOthers) {
    test::TempDir dir;
    // The mode is set after the folder is made because the umask would otherwise trim it, and the
    // group-writable and world-writable rows depend on their exact bits.
    const auto folderWithMode = [&](const char* name, unsigned mode) {
        const fs::path folder = dir / name;
        fs::create_directory(folder);
        fs::permissions(folder, static_cast<fs::perms>(mode));
        return folder;
    };
    std::ofstream(dir / "file") << "x";
    // The link's target is a private folder of the user, so following the link would give a good
    // verdict. It is refused for being a link.
    fs::create_directory_symlink(folderWithMode("target", 0700), dir / "link");
    struct Case {
        fs::path folder;
        bool unsafe;
    };
    // Write permission for the group or for others is what counts against a folder: 0755 passes
    // although others can read it, 0770 and 0707 fail.
    const Case cases[] = {
        {dir / "missing", false},
        {folderWithMode("private", 0700), false},
        {folderWithMode("readable", 0755), false},
        {folderWithMode("group-writable", 0770), true},
        {folderWithMode("world-writable", 0707), true},
        {dir / "file", true},
        {dir / "link", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFolderUnsafeForThisUser(c.folder), c.unsafe) << c.folder.filename();
    }
    if (::geteuid() == 0) {
        // Its mode is as strict as that of the accepted private folder, so the owner alone makes
        // the difference.
        const fs::path others = folderWithMode("others", 0700);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(IsFolderUnsafeForThisUser(others)) << "another user's folder";
    }
}

TEST(FileIo, NewFoldersGoThroughTheUsersOwnLinksOnly) {
    test::TempDir dir;
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "mine");
    ASSERT_TRUE(CreatePrivateFolder(dir / "mine" / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere" / "a" / "b"));

    ASSERT_TRUE(WriteFileAtomically(dir / "file", "x"));
    // A plain file stands where a folder is needed, so the call has to report failure.
    EXPECT_FALSE(CreatePrivateFolder(dir / "file" / "c"));

    fs::create_directory_symlink(dir / "elsewhere", dir / "planted");
    // Only the rest of the test is skipped; the checks above have already run by this point.
    if (::lchown((dir / "planted").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "another user's link needs root to plant";
    }
    EXPECT_FALSE(CreatePrivateFolder(dir / "planted" / "d"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "d"));
}

// A home reached through a link of the system's (/home -> /var/home) is an ordinary home: a
// user who is not root makes folders through such a link, and still not through another
// user's. Root is both "this user" and "the system", so the user here is another one.
TEST(FileIo, AUserWhoIsNotRootMakesFoldersThroughTheSystemsLinks) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "links of the system and of other users need root to make";
    }
    constexpr uid_t kUser = 65534;
    constexpr uid_t kOtherUser = 65533;
    test::TempDir dir;
    // The child runs as another user and must pass through this folder to reach the links. 0711
    // gives it that passage without the right to list or write here.
    fs::permissions(dir.Path(), static_cast<fs::perms>(0711));
    fs::create_directory(dir / "var-home");
    fs::create_directory_symlink(dir / "var-home", dir / "home");
    fs::create_directory_symlink(dir / "var-home", dir / "planted");
    // The user owns var-home and may therefore create folders in it. Both links lead there, so
    // their owners are the only difference: home stays with root, planted goes to a third user.
    if (::chown((dir / "var-home").c_str(), kUser, kUser) != 0 ||
        ::lchown((dir / "planted").c_str(), kOtherUser, kOtherUser) != 0) {
        GTEST_SKIP() << "files of other users need the right to give them away";
    }

    // CreatePrivateFolder's answer in a child process that runs as the user.
    const auto asUser = [](const fs::path& folder) {
        // Giving up root cannot be undone, so it happens in a child and the test itself stays
        // root. The child leaves by _exit, which runs no destructors and so keeps it from cleaning
        // up the parent's TempDir.
        const pid_t child = ::fork();
        if (child == 0) {
            // The groups have to go before the user id, because after setuid the process no longer
            // has the right to change them. Exit code 2 marks a failure here and keeps it apart
            // from a refusal, which is 1.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) {
                ::_exit(2);
            }
            ::_exit(CreatePrivateFolder(folder) ? 0 : 1);
        }
        int status = 0;
        // A failed fork or wait, or a child ended by a signal, gives -1, which matches none of the
        // child's exit codes.
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    };
    const int throughTheSystemsLink = asUser(dir / "home" / "user" / ".local" / "share");
    if (throughTheSystemsLink == 2) {
        GTEST_SKIP() << "cannot run as another user here";
    }
    EXPECT_EQ(throughTheSystemsLink, 0);
    EXPECT_TRUE(fs::is_directory(dir / "var-home" / "user" / ".local" / "share"));
    // Expecting exactly 1 means that a crash or a failed change of user cannot pass for a refusal.
    EXPECT_EQ(asUser(dir / "planted" / "other"), 1);
    EXPECT_FALSE(fs::exists(dir / "var-home" / "other"));
}

} // namespace
} // namespace tesselix
