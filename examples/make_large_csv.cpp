// Writes the items CSV of a large example proposal: make_large_csv OUT.csv [COUNT] [--priced-half]
#include "large_items.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Quotes a field only when it holds the separator, a quote or a line break; inner quotes are
// doubled, so a"b becomes "a""b".
std::string csvField(const std::string &value)
{
    if (value.find_first_of(";\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

bool writeLine(std::FILE *out, const std::vector<std::string> &values)
{
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            line += ';';
        line += csvField(values[i]);
    }
    line += '\n';
    // A short write makes the line count as failed; the caller then stops writing and removes the
    // partial file.
    return std::fwrite(line.data(), 1, line.size(), out) == line.size();
}

} // namespace

int main(int argc, char *argv[])
{
    const char *path = nullptr;
    long count = 5000;
    bool priced = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--priced-half") == 0) {
            priced = true;
        } else if (!path) {
            path = argv[i];
        } else {
            char *end = nullptr;
            count = std::strtol(argv[i], &end, 10);
            // Accepts only a whole decimal number from 0 to 1000000, so "12x" leaves end on the x
            // and is refused; any later positional argument replaces the count again.
            if (!end || *end || count < 0 || count > 1000000) {
                std::fprintf(stderr, "make_large_csv: quantidade inválida \"%s\"\n", argv[i]);
                return 1;
            }
        }
    }
    if (!path) {
        std::fprintf(stderr, "uso: make_large_csv SAIDA.csv [QUANTIDADE] [--priced-half]\n");
        return 1;
    }

    std::FILE *out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    bool ok = writeLine(out, LargeItems::columnNames());
    for (long i = 0; ok && i < count; ++i)
        ok = writeLine(out, LargeItems::row(int(i), priced));
    // fclose runs even after a failed write, so the file is always closed, and an error reported
    // at close also counts as a failure.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_large_csv: erro ao gravar %s\n", path);
        std::remove(path);
        return 1;
    }
    return 0;
}
