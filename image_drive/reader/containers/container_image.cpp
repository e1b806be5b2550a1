#include "image_drive/reader/containers/container_image.h"

// The libraries declare their libbfio entry points only when told that libbfio is there.
#define HAVE_LIBBFIO 1
#include <fcntl.h>
#include <libbfio.h>
#include <libewf.h>
#include <libvhdi.h>
#include <libvmdk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "image_drive/reader/containers/vhd_places.h"
#include "image_drive/reader/containers/vmdk_places.h"
#include "image_drive/reader/containers/whole_read.h"

namespace vorlin::image {
namespace {

// ---- the libraries' errors --------------------------------------------------------------------

// The last line of a library's error trace (its own words for what failed), and the trace freed.
template <typename Error, typename Print, typename Free>
std::string takeError(Error*& error, Print print, Free release) {
    std::string text;
    if (error != nullptr) {
        std::array<char, 2048> buffer{};
        if (print(error, buffer.data(), buffer.size()) > 0) {
            text = buffer.data();
            while (!text.empty() && (text.back() == '\n' || text.back() == '.')) {
                text.pop_back();
            }
            text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
            if (const auto colon = text.find(": "); colon != std::string::npos) {
                text = text.substr(colon + 2);  // the library's function name
            }
        }
        release(&error);
    }
    return text;
}

std::string ewfError(libewf_error_t*& error) {
    return takeError(error, libewf_error_sprint, libewf_error_free);
}
std::string vhdiError(libvhdi_error_t*& error) {
    return takeError(error, libvhdi_error_sprint, libvhdi_error_free);
}
std::string vmdkError(libvmdk_error_t*& error) {
    return takeError(error, libvmdk_error_sprint, libvmdk_error_free);
}

std::string withDetail(std::string what, const std::string& detail) {
    return detail.empty() ? what : what + ": " + detail;
}

// A dynamic or differencing VHD keeps a copy of its footer at its start; a fixed one has only
// the footer at its end. True unless both are there and differ.
bool vhdFooterCopiesAgree(const ImageFile& file) {
    constexpr std::size_t kFooterBytes = 512;
    if (file.size < static_cast<std::int64_t>(2 * kFooterBytes)) {
        return true;  // libvhdi's own checks decide
    }
    std::array<char, kFooterBytes> head{};
    std::array<char, kFooterBytes> tail{};
    if (!readWholeAt(file.fd, head.data(), head.size(), 0) ||
        !readWholeAt(file.fd, tail.data(), tail.size(),
                     static_cast<std::uint64_t>(file.size) - kFooterBytes)) {
        return true;
    }
    const std::string_view cookie = "conectix";
    const auto isFooter = [&](const std::array<char, kFooterBytes>& bytes) {
        return std::string_view(bytes.data(), cookie.size()) == cookie;
    };
    return !isFooter(head) || !isFooter(tail) || head == tail;
}

bool startsWith(const std::array<char, 64>& head, std::string_view prefix) {
    return std::string_view(head.data(), head.size()).substr(0, prefix.size()) == prefix;
}

// The folder the image's name lies in, where a VMDK's descriptor names its extents. Taken from
// the name as given: resolving links would need calls the first step's filter refuses.
int openFolderOf(const std::string& imagePath) {
    const std::size_t slash = imagePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : imagePath.substr(0, slash);
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A name a VMDK descriptor gives an extent: a plain name in the descriptor's own folder.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

// ---- the files of one container --------------------------------------------------------------

struct ContainerFiles {
    ContainerFormat format = ContainerFormat::none;
    std::vector<int> owned;              // every descriptor of the image, closed at the end
    ImageFile first;                     // the image file named: a VHD; a VMDK's descriptor
    std::vector<ImageFile> parts;        // an E01's segments, a VMDK's extents, in order
    libbfio_handle_t* single = nullptr;  // over `first`
    libbfio_pool_t* pool = nullptr;      // an E01's segments; a VMDK's extents
    libewf_handle_t* ewf = nullptr;
    std::uint32_t ewfBytesPerSector = 512;
    libvhdi_file_t* vhd = nullptr;
    libvmdk_handle_t* vmdk = nullptr;
    ImageReadFailures failures;  // every failed read of the image
    // A VHD's or a sparse VMDK's own layout (vhd_places.h, vmdk_places.h): what lies in its file
    // as it is is read there, the rest through the library (libvhdi reads sector by sector,
    // libvmdk copies every grain through a cache of its own).
    std::unique_ptr<ImagePlaces> layout;
    std::vector<Run> layoutRuns;  // kept across reads

    ~ContainerFiles() {
        if (ewf != nullptr) {
            libewf_handle_close(ewf, nullptr);
            libewf_handle_free(&ewf, nullptr);
        }
        if (vhd != nullptr) {
            libvhdi_file_close(vhd, nullptr);
            libvhdi_file_free(&vhd, nullptr);
        }
        if (vmdk != nullptr) {
            libvmdk_handle_close(vmdk, nullptr);
            libvmdk_handle_free(&vmdk, nullptr);
        }
        if (pool != nullptr) {
            libbfio_pool_free(&pool, nullptr);  // with the handles in it
        }
        if (single != nullptr) {
            libbfio_handle_free(&single, nullptr);
        }
        for (const int fd : owned) {
            ::close(fd);
        }
    }

    void own(const ImageFile& file) { owned.push_back(file.fd); }

    // Whether the VMDK is one sparse extent that is the image file itself, covering the disk:
    // the one whose grains the client can read in the file it holds.
    bool holdsOneSparseExtent(size64_t mediaSize) const {
        if (vmdk == nullptr || parts.size() != 1 || parts[0].fd != first.fd) {
            return false;
        }
        libvmdk_extent_descriptor_t* extent = nullptr;
        if (libvmdk_handle_get_extent_descriptor(vmdk, 0, &extent, nullptr) != 1) {
            return false;
        }
        int type = 0;
        off64_t offset = -1;
        size64_t size = 0;
        const bool sparse =
            libvmdk_extent_descriptor_get_type(extent, &type, nullptr) == 1 &&
            type == LIBVMDK_EXTENT_TYPE_SPARSE &&
            libvmdk_extent_descriptor_get_range(extent, &offset, &size, nullptr) == 1 &&
            offset == 0 && size == mediaSize;
        libvmdk_extent_descriptor_free(&extent, nullptr);
        return sparse;
    }

    // A pool of handles over `parts`, in their order.
    bool makePool() {
        if (libbfio_pool_initialize(&pool, 0, LIBBFIO_POOL_UNLIMITED_NUMBER_OF_OPEN_HANDLES,
                                    nullptr) != 1) {
            pool = nullptr;
            return false;
        }
        for (const ImageFile& file : parts) {
            libbfio_handle_t* handle = bfioHandleOver(file);
            int entry = 0;
            if (handle == nullptr) {
                return false;
            }
            if (libbfio_pool_append_handle(pool, &entry, handle, LIBBFIO_OPEN_READ, nullptr) != 1) {
                libbfio_handle_free(&handle, nullptr);
                return false;
            }
        }
        return true;
    }
};

void DropContainerFiles::operator()(ContainerFiles* files) const {
    delete files;
}

ContainerFormat containerFormatOf(const ImageFile& file) {
    std::array<char, 64> head{};
    if (::pread(file.fd, head.data(), head.size(), 0) < 8) {
        return ContainerFormat::none;
    }
    if (startsWith(head, std::string_view("EVF\x09\x0d\x0a\xff\x00", 8))) {
        return ContainerFormat::ewf;
    }
    if (startsWith(head, "KDMV") || startsWith(head, "COWD") ||
        startsWith(head, "# Disk DescriptorFile")) {
        return ContainerFormat::vmdk;
    }
    // A VHDX names itself at the start; a dynamic VHD has its footer's copy there, and a fixed
    // one has only the footer, in its last sector.
    if (startsWith(head, "vhdxfile") || startsWith(head, "conectix")) {
        return ContainerFormat::vhd;
    }
    std::array<char, 64> tail{};
    if (file.size >= 512 && ::pread(file.fd, tail.data(), 8, file.size - 512) == 8 &&
        startsWith(tail, "conectix")) {
        return ContainerFormat::vhd;
    }
    return ContainerFormat::none;
}

ContainerFilesHandle openContainerFiles(ContainerFormat format, const std::string& imagePath,
                                        ImageFile first, std::string& error) {
    ContainerFilesHandle files(new ContainerFiles);
    files->format = format;
    files->first = first;
    files->own(first);
    if (format == ContainerFormat::vhd) {
        return files;
    }
    if (format == ContainerFormat::ewf) {
        // libewf names the segments after the first (IMAGE.E02, ..., IMAGE.EAA, ...), beside it.
        char** names = nullptr;
        int count = 0;
        libewf_error_t* globError = nullptr;
        if (libewf_glob(imagePath.c_str(), imagePath.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count,
                        &globError) != 1 ||
            count < 1) {
            ewfError(globError);
            files->parts.push_back(first);  // a name libewf cannot tell: the one file alone
            return files;
        }
        if (count > kMaxContainerFiles) {
            libewf_glob_free(names, count, nullptr);
            error =
                "the image has more than " + std::to_string(kMaxContainerFiles) + " segment files";
            return nullptr;
        }
        for (int i = 0; i < count; ++i) {
            ImageFile segment;
            const bool opened = openImageFile(-1, names[i], segment, error);
            if (segment.fd >= 0) {
                files->own(segment);
                files->parts.push_back(segment);
            }
            if (!opened) {
                libewf_glob_free(names, count, nullptr);
                return nullptr;
            }
        }
        libewf_glob_free(names, count, nullptr);
        return files;
    }
    // VMDK: its descriptor names the extents. libvmdk reads it (and a sparse file's header),
    // and keeps it for the second step.
    std::array<char, 64> head{};
    const bool carriesDescriptor = ::pread(first.fd, head.data(), head.size(), 0) >= 4 &&
                                   (startsWith(head, "KDMV") || startsWith(head, "COWD"));
    // A descriptor file is a text, which may be shorter than what libvmdk reads of its head.
    files->single = bfioHandleOver(
        first, carriesDescriptor ? ReadPastEnd::fails : ReadPastEnd::givesWhatThereIs);
    libvmdk_error_t* vmdkFailure = nullptr;
    if (files->single == nullptr || libvmdk_handle_initialize(&files->vmdk, nullptr) != 1) {
        files->vmdk = nullptr;
        error = "the VMDK image could not be opened";
        return nullptr;
    }
    if (libvmdk_handle_open_file_io_handle(files->vmdk, files->single, LIBVMDK_OPEN_READ,
                                           &vmdkFailure) != 1) {
        error = withDetail("the VMDK descriptor could not be read", vmdkError(vmdkFailure));
        return nullptr;
    }
    int extents = 0;
    if (libvmdk_handle_get_number_of_extents(files->vmdk, &extents, nullptr) != 1 || extents < 1 ||
        extents > kMaxContainerFiles) {
        error = "the VMDK descriptor names " + std::to_string(extents) + " extents (1 to " +
                std::to_string(kMaxContainerFiles) + " are read)";
        return nullptr;
    }
    if (carriesDescriptor && extents == 1) {
        files->parts.push_back(first);  // itself, whatever name its descriptor gives it
        return files;
    }
    const int folder = openFolderOf(imagePath);
    if (folder < 0) {
        error = imagePath + ": " + std::strerror(errno);
        return nullptr;
    }
    for (int i = 0; i < extents; ++i) {
        libvmdk_extent_descriptor_t* extent = nullptr;
        std::string name;
        size_t size = 0;
        if (libvmdk_handle_get_extent_descriptor(files->vmdk, i, &extent, nullptr) == 1) {
            if (libvmdk_extent_descriptor_get_utf8_filename_size(extent, &size, nullptr) == 1 &&
                size > 1 && size <= 4096) {
                std::vector<uint8_t> bytes(size);
                if (libvmdk_extent_descriptor_get_utf8_filename(extent, bytes.data(), size,
                                                                nullptr) == 1) {
                    name.assign(reinterpret_cast<const char*>(bytes.data()),
                                ::strnlen(reinterpret_cast<const char*>(bytes.data()), size));
                }
            }
            libvmdk_extent_descriptor_free(&extent, nullptr);
        }
        if (!plainName(name)) {
            error = "extent " + std::to_string(i + 1) +
                    " of the VMDK image has no file beside its descriptor";
            ::close(folder);
            return nullptr;
        }
        ImageFile file;
        const bool opened = openImageFile(folder, name.c_str(), file, error);
        if (file.fd >= 0) {
            files->own(file);
            files->parts.push_back(file);
        }
        if (!opened) {
            ::close(folder);
            return nullptr;
        }
    }
    ::close(folder);
    return files;
}

// ---- libtsk's image over the library -----------------------------------------------------------

namespace {

// libtsk's image structure must come first: libtsk hands back a pointer to it.
struct ContainerImage {
    TSK_IMG_INFO info{};
    ContainerFilesHandle files;
};

// Reads the bytes at the places the image's own layout gave (ContainerFiles::layoutRuns).
ssize_t readLayoutRuns(ContainerFiles& files, char* buffer, std::string& error) {
    std::size_t done = 0;
    for (const Run& run : files.layoutRuns) {
        std::size_t within = 0;
        while (within < run.length) {
            const ssize_t got =
                ::pread(files.first.fd, buffer + run.fileOffset + within, run.length - within,
                        static_cast<off_t>(run.imageOffset + within));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                error = got < 0 ? std::strerror(errno) : "the image file ended early";
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            }
            within += static_cast<std::size_t>(got);
            done += static_cast<std::size_t>(got);
        }
    }
    return static_cast<ssize_t>(done);
}

ssize_t readLibrary(ContainerFiles& files, TSK_OFF_T offset, char* buffer, size_t length,
                    std::string& error) {
    ssize_t got = -1;
    if (files.layout) {
        files.layoutRuns.clear();
        if (files.layout->place(static_cast<std::uint64_t>(offset), length, 0, files.layoutRuns)) {
            return readLayoutRuns(files, buffer, error);
        }
    }
    if (files.ewf != nullptr) {
        libewf_error_t* failure = nullptr;
        got = libewf_handle_read_random(files.ewf, buffer, length, offset, &failure);
        error = ewfError(failure);
    } else if (files.vhd != nullptr) {
        libvhdi_error_t* failure = nullptr;
        got = libvhdi_file_read_buffer_at_offset(files.vhd, buffer, length, offset, &failure);
        error = vhdiError(failure);
        if (got > 0 && files.layout &&
            files.layout->unusedSectorsHoldData(static_cast<std::uint64_t>(offset),
                                                static_cast<std::uint64_t>(got))) {
            // libvhdi gave zeros where the block holds bytes: which the disk holds is not known.
            error = "sectors that the block's bitmap marks as unused hold data";
            got = -1;
        }
    } else if (files.vmdk != nullptr) {
        libvmdk_error_t* failure = nullptr;
        got = libvmdk_handle_read_buffer_at_offset(files.vmdk, buffer, length, offset, &failure);
        error = vmdkError(failure);
    }
    return got;
}

// Whether bytes [offset, offset + length) of an E01 lie in sectors whose chunk failed its
// checksum, and where the first such byte lies (`damagedAt`). libewf keeps those sectors as a
// sorted list of ranges that do not overlap; a list that cannot be read counts as touched.
bool touchesDamagedChunk(const ContainerFiles& files, TSK_OFF_T offset, size_t length,
                         TSK_OFF_T& damagedAt) {
    damagedAt = offset;
    std::uint32_t count = 0;
    if (libewf_handle_get_number_of_checksum_errors(files.ewf, &count, nullptr) != 1) {
        return true;
    }
    if (count == 0 || length == 0) {
        return false;
    }
    const std::uint64_t sector = files.ewfBytesPerSector;
    const auto firstSector = static_cast<std::uint64_t>(offset) / sector;
    const auto lastSector = (static_cast<std::uint64_t>(offset) + length - 1) / sector;
    // The last range that starts at or before the read's last sector.
    std::uint32_t low = 0;
    std::uint32_t high = count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        std::uint64_t start = 0;
        std::uint64_t sectors = 0;
        if (libewf_handle_get_checksum_error(files.ewf, middle, &start, &sectors, nullptr) != 1) {
            return true;
        }
        if (start <= lastSector) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0) {
        return false;
    }
    std::uint64_t start = 0;
    std::uint64_t sectors = 0;
    if (libewf_handle_get_checksum_error(files.ewf, low - 1, &start, &sectors, nullptr) != 1) {
        return true;
    }
    damagedAt = std::max<TSK_OFF_T>(offset, static_cast<TSK_OFF_T>(start * sector));
    return start + sectors > firstSector;
}

// A read the library fails, or ends early, or one that touches a damaged E01 chunk, fails.
ssize_t readContainer(TSK_IMG_INFO* info, TSK_OFF_T offset, char* buffer, size_t length) {
    ContainerFiles& files = *reinterpret_cast<ContainerImage*>(info)->files;
    std::size_t done = 0;
    while (done < length) {
        const TSK_OFF_T at = offset + static_cast<TSK_OFF_T>(done);
        std::string error;
        const ssize_t got = readLibrary(files, at, buffer + done, length - done, error);
        if (got <= 0) {
            files.failures.note(withDetail(got == 0 ? "the container ended early"
                                                    : "the container could not be read",
                                           error),
                                at);
            return -1;
        }
        done += static_cast<std::size_t>(got);
    }
    TSK_OFF_T damagedAt = offset;
    if (files.ewf != nullptr && touchesDamagedChunk(files, offset, length, damagedAt)) {
        files.failures.note("an E01 chunk that failed its checksum", damagedAt);
        return -1;
    }
    return static_cast<ssize_t>(done);
}

void closeContainer(TSK_IMG_INFO* info) {
    delete reinterpret_cast<ContainerImage*>(info);
}

void describeContainer(TSK_IMG_INFO* info, FILE* out) {
    const ContainerFiles& files = *reinterpret_cast<ContainerImage*>(info)->files;
    std::fprintf(out, "container image in %zu file(s)\n", files.owned.size());
}

}  // namespace

TSK_IMG_INFO* openContainerImage(ContainerFilesHandle files, ImageReadFailures*& failures,
                                 std::unique_ptr<ImagePlaces>& places, std::string& error) {
    failures = &files->failures;
    size64_t mediaSize = 0;
    unsigned sectorSize = 512;
    switch (files->format) {
        case ContainerFormat::ewf: {
            libewf_error_t* failure = nullptr;
            if (!files->makePool() || libewf_handle_initialize(&files->ewf, nullptr) != 1) {
                files->ewf = nullptr;
                error = "the E01 image could not be opened";
                return nullptr;
            }
            if (libewf_handle_open_file_io_pool(files->ewf, files->pool, LIBEWF_OPEN_READ,
                                                &failure) != 1 ||
                libewf_handle_get_media_size(files->ewf, &mediaSize, &failure) != 1 ||
                libewf_handle_get_bytes_per_sector(files->ewf, &files->ewfBytesPerSector,
                                                   &failure) != 1) {
                error = withDetail("the E01 image could not be opened", ewfError(failure));
                return nullptr;
            }
            if (files->ewfBytesPerSector == 0) {
                error = "the E01 image names no sector size";
                return nullptr;
            }
            sectorSize = files->ewfBytesPerSector;
            break;
        }
        case ContainerFormat::vhd: {
            if (!vhdFooterCopiesAgree(files->first)) {
                // Readers differ on which copy they follow: each would show another disk.
                error =
                    "the VHD image could not be opened: its footer and the footer's copy at "
                    "its start differ";
                return nullptr;
            }
            libvhdi_error_t* failure = nullptr;
            files->single = bfioHandleOver(files->first);
            if (files->single == nullptr || libvhdi_file_initialize(&files->vhd, nullptr) != 1) {
                files->vhd = nullptr;
                error = "the VHD image could not be opened";
                return nullptr;
            }
            std::uint32_t bytesPerSector = 0;
            if (libvhdi_file_open_file_io_handle(files->vhd, files->single, LIBVHDI_OPEN_READ,
                                                 &failure) != 1 ||
                libvhdi_file_get_media_size(files->vhd, &mediaSize, &failure) != 1 ||
                libvhdi_file_get_bytes_per_sector(files->vhd, &bytesPerSector, &failure) != 1) {
                error = withDetail("the VHD image could not be opened", vhdiError(failure));
                return nullptr;
            }
            sectorSize = bytesPerSector != 0 ? bytesPerSector : 512;
            int fileType = 0;
            if (libvhdi_file_get_file_type(files->vhd, &fileType, nullptr) == 1 &&
                fileType == LIBVHDI_FILE_TYPE_VHD) {
                places = vhdPlaces(files->first.fd, static_cast<std::uint64_t>(files->first.size),
                                   mediaSize);
                files->layout = vhdPlaces(files->first.fd,
                                          static_cast<std::uint64_t>(files->first.size), mediaSize);
            }
            break;
        }
        case ContainerFormat::vmdk: {
            libvmdk_error_t* failure = nullptr;
            // The descriptor was read in the first step; the extents' own headers and tables
            // are read here.
            if (!files->makePool() ||
                libvmdk_handle_open_extent_data_files_file_io_pool(files->vmdk, files->pool,
                                                                   &failure) != 1 ||
                libvmdk_handle_get_media_size(files->vmdk, &mediaSize, &failure) != 1) {
                error = withDetail("the VMDK image could not be opened", vmdkError(failure));
                return nullptr;
            }
            if (files->holdsOneSparseExtent(mediaSize)) {
                const auto fileSize = static_cast<std::uint64_t>(files->first.size);
                places = sparseVmdkPlaces(files->first.fd, fileSize, mediaSize);
                files->layout = sparseVmdkPlaces(files->first.fd, fileSize, mediaSize);
            }
            break;
        }
        case ContainerFormat::none:
            error = "not a container image";
            return nullptr;
    }
    auto image = std::make_unique<ContainerImage>();
    image->files = std::move(files);
    TSK_IMG_INFO* info =
        tsk_img_open_external(image.get(), static_cast<TSK_OFF_T>(mediaSize), sectorSize,
                              readContainer, closeContainer, describeContainer);
    if (info == nullptr) {
        error = "the image could not be opened";
        tsk_error_reset();
        return nullptr;
    }
    image.release();
    return info;
}

}  // namespace vorlin::image
