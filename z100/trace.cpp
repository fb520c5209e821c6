/*
 * Formats machine events as short text lines and appends them to a file. A write failure does not
 * stop the trace: it is remembered until the next open and reported by close.
 */
#include "z100/trace.h"

namespace z100 {

std::string format_trace(const TraceEvent& event) {
    // The longest line, such as "out FF FF", needs 10 bytes with its terminator.
    char line[16];
    switch (event.kind) {
        case TraceEvent::out:
            std::snprintf(line, sizeof line, "out %02X %02X", event.port, event.value);
            break;
        case TraceEvent::in:
            std::snprintf(line, sizeof line, "in %02X %02X", event.port, event.value);
            break;
        case TraceEvent::putc:
            std::snprintf(line, sizeof line, "putc %02X", event.value);
            break;
        case TraceEvent::getc:
            std::snprintf(line, sizeof line, "getc %02X", event.value);
            break;
        case TraceEvent::poll:
            std::snprintf(line, sizeof line, "poll %02X", event.value);
            break;
        case TraceEvent::poll_none:
            std::snprintf(line, sizeof line, "poll --");
            break;
    }
    return line;
}

bool TraceFile::open(const std::string& path) {
    // Closing first releases any earlier file, and its failure is then cleared so that it does not
    // count against the new one.
    close();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

bool TraceFile::close() {
    if (file_ == nullptr) return !failed_;
    // Buffered output may reach the disk only here, so a full disk can first show up as a failed
    // fclose.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

void TraceFile::record(const TraceEvent& event) {
    if (file_ == nullptr) return;
    std::string line = format_trace(event);
    // The newline is added here because format_trace leaves it off, which keeps the lines held in
    // memory bare.
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) failed_ = true;
}

}  // namespace z100
