#pragma once
// Shared by the benchmark programs that compare our servers with nginx:
// a free loopback port, and nginx itself on 127.0.0.1 only, with its config,
// logs and temp files in a folder of its own, stopped by its pid.
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/FileLocations.h"
#include "testing/ChildProcess.h"

namespace zvbench {

using zvtest::freeLoopbackPort;

struct NginxConfig {
    int workers = 1;
    bool masterProcess = true;
    bool tcpNopush = false;
    // Workers run as the caller when it is root: the served folder may be
    // private to it.
    bool runAsCallerWhenRoot = false;
    std::string types;  // the body of the `types { }` block
};

class NginxProcess {
public:
    bool start(const std::string& binary, const std::string& root, const NginxConfig& c) {
        dir_ = core::files::makeTempDir("zv-bench-nginx");
        port_ = freeLoopbackPort();
        if (dir_.empty() || !port_) return false;
        std::ofstream conf(dir_ + "/nginx.conf");
        if (c.runAsCallerWhenRoot && ::geteuid() == 0) conf << "user root;\n";
        conf << "daemon off;\n";
        if (!c.masterProcess) conf << "master_process off;\n";
        conf << "worker_processes " << c.workers << ";\npid " << dir_ << "/nginx.pid;\n"
             << "error_log " << dir_ << "/error.log warn;\n"
             << "events { worker_connections 256; }\n"
             << "http {\n  access_log off;\n  sendfile on;\n";
        if (c.tcpNopush) conf << "  tcp_nopush on;\n";
        conf << "  keepalive_requests 100000;\n"
             << "  types { " << c.types << " }\n"
             << "  default_type application/octet-stream;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << t << "_temp_path " << dir_ << "/" << t << ";\n";
        conf << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root << ";\n  }\n}\n";
        conf.close();
        if (!child_.spawn({binary, "-p", dir_, "-c", dir_ + "/nginx.conf", "-e", dir_ + "/error.log"})) return false;
        // Ready once it answers (any status); at most 5 s.
        const std::string probe = "http://127.0.0.1:" + std::to_string(port_) + "/";
        for (int i = 0; i < 100; ++i) {
            CURL* h = curl_easy_init();
            curl_easy_setopt(h, CURLOPT_URL, probe.c_str());
            curl_easy_setopt(
                h, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
            CURLcode rc = curl_easy_perform(h);
            curl_easy_cleanup(h);
            if (rc == CURLE_OK) return true;
            if (child_.exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        return false;
    }

    void stop() {
        child_.stop();
        if (!dir_.empty()) core::files::removeFile(dir_);
        dir_.clear();
    }

    ~NginxProcess() { stop(); }
    int port() const { return port_; }
    // The processor time its workers have used so far, in nanoseconds (the
    // workers are the master's children, each a single thread).
    uint64_t workersCpuNs() const {
        std::ifstream pidFile(dir_ + "/nginx.pid");
        int master = 0;
        if (!(pidFile >> master) || master <= 0) return 0;
        const std::string proc = "/proc/" + std::to_string(master);
        std::ifstream children(proc + "/task/" + std::to_string(master) + "/children");
        uint64_t total = 0;
        for (int child = 0; children >> child;) {
            std::ifstream sched("/proc/" + std::to_string(child) + "/schedstat");
            uint64_t ns = 0;
            if (sched >> ns) total += ns;
        }
        return total;
    }

private:
    std::string dir_;
    int port_ = 0;
    zvtest::ChildProcess child_;
};

}  // namespace zvbench
