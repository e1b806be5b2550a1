/*
 * Reads the regular files of a file system inside a disk image with The Sleuth Kit and compares
 * two such file maps. readWithSleuthKit opens the image, then the file system at the given byte
 * offset, and walks every allocated entry from the root down, calling collect for each. collect
 * fills the Walk's map with backslash paths and file bytes. differences then reports, in turn,
 * expected paths missing or different in the actual map, and actual paths not expected.
 */
#include "sleuth_kit_listing.h"

#include <gtest/gtest.h>
#include <tsk/libtsk.h>

#include <string_view>

namespace vorlin::testing {
namespace {

struct Walk {
    Files files;
};

// Skips entries without a name or metadata, names starting with '$' (metadata files) and anything
// not a regular file; TSK_WALK_CONT keeps the walk going.
TSK_WALK_RET_ENUM collect(TSK_FS_FILE* file, const char* parent, void* context) {
    auto* walk = static_cast<Walk*>(context);
    if (file->name == nullptr || file->meta == nullptr || file->name->name[0] == '$' ||
        file->meta->type != TSK_FS_META_TYPE_REG) {
        return TSK_WALK_CONT;
    }
    // The Sleuth Kit lists a FAT volume label as a file of its own.
    if (std::string_view(file->name->name).ends_with("(Volume Label Entry)")) {
        return TSK_WALK_CONT;
    }
    // Slashes become backslashes so these paths match the form that Files keys use.
    std::string path = std::string(parent) + file->name->name;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    // A zero-size file is stored empty without a read; a short or failed read stores
    // "<unreadable>", so differences reports it as different bytes.
    std::string bytes(static_cast<std::size_t>(file->meta->size), '\0');
    if (!bytes.empty() &&
        tsk_fs_file_read(file, 0, bytes.data(), bytes.size(), TSK_FS_FILE_READ_FLAG_NONE) !=
            static_cast<ssize_t>(bytes.size())) {
        bytes = "<unreadable>";
    }
    walk->files[path] = bytes;
    return TSK_WALK_CONT;
}

}  // namespace

std::optional<Files> readWithSleuthKit(const std::string& image, unsigned long long offset) {
    TSK_IMG_INFO* img = tsk_img_open_utf8_sing(image.c_str(), TSK_IMG_TYPE_DETECT, 0);
    if (img == nullptr) {
        ADD_FAILURE() << "The Sleuth Kit cannot open " << image << ": " << tsk_error_get();
        return std::nullopt;
    }
    // Unlike a failure to open the image, no file system at `offset` is not a test failure: the
    // error is cleared and nullopt returned.
    TSK_FS_INFO* fs = tsk_fs_open_img(img, static_cast<TSK_OFF_T>(offset), TSK_FS_TYPE_DETECT);
    if (fs == nullptr) {
        tsk_error_reset();
        tsk_img_close(img);
        return std::nullopt;
    }
    Walk walk;
    const auto flags = static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(
        TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_RECURSE | TSK_FS_DIR_WALK_FLAG_NOORPHAN);
    // A failed walk fails the test but still returns the files collected so far.
    EXPECT_EQ(tsk_fs_dir_walk(fs, fs->root_inum, flags, collect, &walk), 0) << tsk_error_get();
    tsk_fs_close(fs);
    tsk_img_close(img);
    return walk.files;
}

std::string differences(const Files& actual, const Files& expected) {
    std::string report;
    for (const auto& [path, bytes] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            report += "missing: " + path + "\n";
        } else if (found->second != bytes) {
            report += "different bytes: " + path + " (" + std::to_string(found->second.size()) +
                      " bytes, expected " + std::to_string(bytes.size()) + ")\n";
        }
    }
    // Catches paths present only in `actual`, which the first loop cannot see.
    for (const auto& [path, bytes] : actual) {
        if (expected.count(path) == 0) {
            report += "unexpected: " + path + "\n";
        }
    }
    return report;
}

}  // namespace vorlin::testing
