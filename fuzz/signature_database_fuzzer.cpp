// The signature database from any bytes: parsed, loaded through a drive, compiled into the
// matcher and used for one scan. Every signature is a line of the file, so a scan of the file's
// own bytes finds each of them.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/matcher.h"
#include "engine/signature_database.h"
#include "engine/text_lines.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/naive_matcher.h"

namespace {

constexpr const char* kProgramFolder = "c:\\vorlin";

std::string rewritten(const vorlin::SignatureDatabase& database) {
    std::string text = database.releaseDate + "\r\n";
    for (const std::string& signature : database.signatures) {
        text += signature + "\r\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlin;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<SignatureDatabase> database = parseSignatureDatabase(bytes);
    const std::vector<std::string> lines = splitLines(bytes);

    testing::MemoryFileSystem drive;
    drive.addFile(std::string(kProgramFolder) + "\\Vorlin.dat", std::string(bytes));
    const DatabaseLoad load = loadSignatureDatabase(drive, kProgramFolder);
    FUZZ_REQUIRE(load.database.has_value() == database.has_value());
    FUZZ_REQUIRE(load.problem.empty() == database.has_value());

    if (!database) {
        FUZZ_REQUIRE(lines.size() < 2);
        return 0;
    }
    FUZZ_REQUIRE(database->signatures.size() + 1 == lines.size());
    FUZZ_REQUIRE(load.database->signatures == database->signatures);
    for (const std::string& signature : database->signatures) {
        FUZZ_REQUIRE(signature.find('\r') == std::string::npos);
    }
    // Written back with CR LF after every line, the database reads the same.
    const std::optional<SignatureDatabase> again = parseSignatureDatabase(rewritten(*database));
    FUZZ_REQUIRE(again && again->releaseDate == database->releaseDate &&
                 again->signatures == database->signatures);

    const Matcher matcher(database->signatures);
    WindowScanner scanner(matcher);
    const std::span<const char> window(bytes.data(), bytes.size());
    const std::vector<PatternHit>& hits = scanner.scan(window, MatchMode::Plain);
    FUZZ_REQUIRE(hits.size() == database->signatures.size());
    for (std::uint32_t i = 0; i < hits.size(); ++i) {
        FUZZ_REQUIRE((hits[i] == PatternHit{HitKind::Plain, i}));
    }
    FUZZ_REQUIRE(scanner.scan(window, MatchMode::SuperDetective) ==
                 testing::naiveScan(database->signatures, window, MatchMode::SuperDetective));
    return 0;
}
