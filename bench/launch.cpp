// Starts a program and measures it from the outside, on the X server given by
// $DISPLAY:
//   map_ms     from just before fork() until the X server reports its first
//              top-level window of at least --min-width pixels mapped (no
//              window manager needed: the MapNotify comes from the root
//              window's SubstructureNotify);
//   start_cpu_ms  the CPU time its threads had spent by then (scheduler
//              accounting, nanosecond resolution);
//   rss_kb     its resident set (VmRSS) --settle seconds after the map;
//   idle_cpu_pct  with --idle S: its CPU time over the following S seconds,
//              as a percentage of one core;
//   idle_wakeups_per_s  over the same seconds, how often its threads woke
//              from a wait (voluntary context switches of the live threads).
// Then it is sent SIGTERM (SIGKILL if it lingers) and reaped. One line of
// "name=value" pairs goes to standard output.
//
//   bench_launch [--settle S] [--idle S] [--timeout S] [--min-width W] -- program args...

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void sleepSeconds(double seconds)
{
    timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// utime + stime of the process (all its threads, live and finished), in ms.
double cpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name is in parentheses and may hold spaces: skip past it.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start at field 3 (state); utime is 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        else if (index == 15)
            stime = std::stoull(field);
    }
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// CPU time of the live threads from the scheduler's own accounting, in ms:
// nanosecond resolution where /proc/PID/stat counts 10 ms ticks.
double schedCpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    unsigned long long total = 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long runNs = 0;
        if (in >> runNs)
            total += runNs;
    }
    closedir(dir);
    return total / 1e6;
}

// The times the live threads gave up the CPU to wait (and so woke again).
long long voluntarySwitches(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long long total = 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
        }
    }
    closedir(dir);
    return total;
}

long statusKb(pid_t pid, const char *key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':')
            return std::atol(line.c_str() + keyLength + 1);
    }
    return -1;
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        sleepSeconds(0.01);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

[[noreturn]] void usage()
{
    std::fputs("usage: bench_launch [--settle S] [--idle S] [--timeout S] [--min-width W] -- program args...\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char *argv[])
{
    double settle = 1.0, idle = 0.0, timeout = 30.0;
    int minWidth = 200;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (first + 1 >= argc)
            usage();
        if (arg == "--settle")
            settle = std::atof(argv[++first]);
        else if (arg == "--idle")
            idle = std::atof(argv[++first]);
        else if (arg == "--timeout")
            timeout = std::atof(argv[++first]);
        else if (arg == "--min-width")
            minWidth = std::atoi(argv[++first]);
        else
            usage();
    }
    if (first >= argc)
        usage();

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fputs("bench_launch: cannot connect to the X server\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::fputs("bench_launch: cannot watch the root window\n", stderr);
        return 1;
    }

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("bench_launch: exec");
        _exit(127);
    }

    double mapMs = -1;
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (mapMs < 0) {
        const double left = timeout * 1e3 - (nowMs() - start);
        if (left <= 0)
            break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fputs("bench_launch: the program ended before mapping a window\n", stderr);
            return 1;
        }
        poll(&watch, 1, static_cast<int>(std::min(left, 50.0)));
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapMs < 0) {
                const double at = nowMs();
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                xcb_get_geometry_reply_t *geometry =
                    xcb_get_geometry_reply(connection, xcb_get_geometry(connection, map->window), nullptr);
                if (geometry && geometry->width >= minWidth)
                    mapMs = at - start;
                std::free(geometry);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            break;
    }
    if (mapMs < 0) {
        std::fputs("bench_launch: no window was mapped in time\n", stderr);
        stop(pid);
        return 1;
    }
    const double startCpu = schedCpuMs(pid);

    sleepSeconds(settle);
    const long rss = statusKb(pid, "VmRSS");
    const long peak = statusKb(pid, "VmHWM");

    std::printf("map_ms=%.1f start_cpu_ms=%.1f rss_kb=%ld hwm_kb=%ld", mapMs, startCpu, rss, peak);
    if (idle > 0) {
        const double before = cpuMs(pid);
        const long long switchesBefore = voluntarySwitches(pid);
        const double from = nowMs();
        sleepSeconds(idle);
        const double used = cpuMs(pid) - before;
        const long long switches = voluntarySwitches(pid) - switchesBefore;
        const double wall = nowMs() - from;
        std::printf(" idle_cpu_ms=%.0f idle_wall_ms=%.0f idle_cpu_pct=%.3f idle_wakeups_per_s=%.2f", used, wall,
                    100.0 * used / wall, 1000.0 * double(switches) / wall);
    }
    std::printf("\n");
    std::fflush(stdout);
    stop(pid);
    xcb_disconnect(connection);
    return 0;
}
