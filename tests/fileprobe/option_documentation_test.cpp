// Every option of the parser is in --help, in the man page and in the bash completion, so that
// a new option cannot be added without its documentation.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tools/fileprobe/command_line/command_line.h"

namespace vorlin::fileprobe {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// "--files-from" as groff writes it: "\-\-files\-from".
std::string inRoff(const std::string& option) {
    std::string escaped;
    for (const char c : option) {
        if (c == '-') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

TEST(OptionDocumentation, EveryOptionIsInTheHelpTheManPageAndTheCompletion) {
    const std::string manPage = readWhole(FILEPROBE_MAN_PAGE);
    const std::string completion = readWhole(FILEPROBE_COMPLETION);
    ASSERT_FALSE(manPage.empty());
    ASSERT_FALSE(completion.empty());
    const std::string help = usageText();
    for (const std::string& option : optionSpellings()) {
        const std::string word = " " + option;
        EXPECT_NE(help.find(word), std::string::npos) << option << " is not in --help";
        EXPECT_NE(manPage.find(inRoff(option)), std::string::npos)
            << option << " is not in the man page";
        EXPECT_TRUE(completion.find(word + " ") != std::string::npos ||
                    completion.find(word + "\n") != std::string::npos ||
                    completion.find("'" + option + " ") != std::string::npos)
            << option << " is not in the completion";
    }
}

// The image formats are one truth in every document: AFF is named only as a format not read.
TEST(OptionDocumentation, AffImagesAreNamedOnlyAsNotRead) {
    for (const std::string& path : {std::string(FILEPROBE_MAN_PAGE), std::string(VORLIN_README)}) {
        const std::string text = readWhole(path);
        ASSERT_FALSE(text.empty()) << path;
        for (std::size_t at = text.find("AFF"); at != std::string::npos;
             at = text.find("AFF", at + 1)) {
            const std::size_t end = text.find('.', at);
            const std::string sentence = text.substr(at, end - at);
            EXPECT_NE(sentence.find("not read"), std::string::npos) << path << ": " << sentence;
        }
    }
    EXPECT_EQ(usageText().find("AFF"), std::string::npos);
}

}  // namespace
}  // namespace vorlin::fileprobe
