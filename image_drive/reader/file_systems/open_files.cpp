#include "image_drive/reader/file_systems/volume_parts.h"

#include <algorithm>

#include "image_drive/protocol/image_limits.h"

namespace vorlin::image {
using namespace volume;

// Opens the file at `address`: through the library, or for a FAT entry it does not know
// (`ownFirstCluster` set) through the reader's own code.
Opened ImageVolume::Parts::open(TSK_INUM_T address, std::optional<std::uint32_t> ownFirstCluster,
                                std::uint64_t ownSize) {
    if (files.size() >= kMaxOpenFiles) {
        return {Status::too_many_open, 0, 0, {}};
    }
    OpenFile file;
    file.address = address;
    std::vector<Run> runs;
    if (ownFirstCluster) {
        file.firstCluster = ownFirstCluster;
        file.size = ownSize;
    } else {
        if (address < fs->first_inum || address > fs->last_inum) {
            return {Status::not_found, 0, 0, {}};
        }
        if (isNtfs() && !ntfsRecordIntact(address)) {
            return {Status::read_error, 0, 0, {}};
        }
        file.tsk.reset(tsk_fs_file_open_meta(fs.get(), nullptr, address));
        if (!file.tsk || file.tsk->meta == nullptr) {
            tsk_error_reset();
            return {Status::read_error, 0, 0, {}};
        }
        if (file.tsk->meta->type == TSK_FS_META_TYPE_DIR) {
            return {Status::is_a_folder, 0, 0, {}};
        }
        file.size = static_cast<std::uint64_t>(std::max<TSK_OFF_T>(file.tsk->meta->size, 0));
        if (fat && (!fatChainWhole(file) || !fat->geometry().firstFatInUse)) {
            // The library would read whatever the damaged chain points at, or follow FAT #0
            // where another FAT is the one in use: the file is read through the reader's own
            // chain, up to where it breaks.
            file.tsk.reset();
        } else if (places) {
            runs = directRuns(file.tsk.get(), file.size);
        }
    }
    const std::uint32_t handle = nextHandle++;
    const std::uint64_t size = file.size;
    files.emplace(handle, std::move(file));
    return {Status::ok, handle, size, std::move(runs)};
}

// Where a file's bytes lie in the image file, when they lie there as they are: plain blocks
// covering the whole size, nothing compressed, encrypted, sparse or left to fill with zeros,
// each with a place (image_places.h). Empty otherwise, and the bytes go through libtsk's
// reads.
std::vector<Run> ImageVolume::Parts::directRuns(TSK_FS_FILE* file, std::uint64_t size) const {
    const TSK_FS_ATTR* data = tsk_fs_file_attr_get(file);
    if (data == nullptr) {
        tsk_error_reset();
        return {};
    }
    constexpr int kNotPlain = TSK_FS_ATTR_COMP | TSK_FS_ATTR_ENC | TSK_FS_ATTR_SPARSE;
    if ((data->flags & TSK_FS_ATTR_NONRES) == 0 || (data->flags & kNotPlain) != 0 ||
        data->nrd.skiplen != 0 || static_cast<std::uint64_t>(data->size) != size ||
        data->nrd.initsize < data->size) {
        return {};
    }
    const std::uint64_t block = fs->block_size;
    std::vector<Run> runs;
    std::uint64_t covered = 0;
    for (const TSK_FS_ATTR_RUN* run = data->nrd.run; run != nullptr && covered < size;
         run = run->next) {
        if (run->flags != TSK_FS_ATTR_RUN_FLAG_NONE || run->offset * block != covered ||
            run->len == 0) {
            return {};
        }
        const std::uint64_t length = std::min<std::uint64_t>(run->len * block, size - covered);
        const std::uint64_t at = static_cast<std::uint64_t>(fs->offset) + run->addr * block;
        if (!places->place(at, length, covered, runs)) {
            return {};
        }
        covered += length;
    }
    return covered == size ? runs : std::vector<Run>();
}

Data ImageVolume::read(const ReadRequest& request) {
    Data data;
    data.bytes.resize(std::min<std::size_t>(request.length, kMaxReadLength));
    std::size_t got = 0;
    data.status = readInto(request, data.bytes.data(), got);
    data.bytes.resize(got);
    return data;
}

Status ImageVolume::readInto(const ReadRequest& request, char* into, std::size_t& got) {
    got = 0;
    const auto found = parts_->files.find(request.handle);
    if (found == parts_->files.end()) {
        return Status::bad_request;
    }
    OpenFile& file = found->second;
    if (request.offset >= file.size) {
        return Status::ok;
    }
    const std::uint64_t length =
        std::min<std::uint64_t>({request.length, kMaxReadLength, file.size - request.offset});
    const std::uint64_t failuresBefore = parts_->failures->count;
    if (file.tsk) {
        const ssize_t read =
            tsk_fs_file_read(file.tsk.get(), static_cast<TSK_OFF_T>(request.offset), into,
                             static_cast<std::size_t>(length), TSK_FS_FILE_READ_FLAG_NONE);
        tsk_error_reset();
        got = read > 0 ? static_cast<std::size_t>(read) : 0;
        if (read < 0 && !parts_->fat) {
            got = 0;
            return Status::read_error;
        }
    }
    // Short of the recorded size: on FAT the file's own chain gives what lies before the place
    // where it loops or breaks (the library then reads nothing at all).
    if (got < length && parts_->fat) {
        got += parts_->readOwnChain(file, request.offset + got,
                                    {into + got, static_cast<std::size_t>(length) - got});
    }
    if (got < length || parts_->failedSince(failuresBefore)) {
        return Status::read_error;  // what was read goes along with the error
    }
    return Status::ok;
}

Closed ImageVolume::close(std::uint32_t handle) {
    return {parts_->files.erase(handle) != 0 ? Status::ok : Status::bad_request};
}

}  // namespace vorlin::image
