/*
 * Runs nginx as a test server whose every written file stays under the private prefix:
 * start_listening writes the configuration, launches nginx as a child process and waits for its
 * port, moving to another free port when nginx does not come up. port_ is non-zero only after a
 * successful start, and tls_ picks url()'s scheme.
 */
#include "tests/support/nginx_server.h"

#include <gtest/gtest.h>

#include "tests/support/free_port.h"

namespace quen_test {

// The address as nginx's listen directive and a URL write it.
static std::string bracketed(const std::string& ip) {
  return ip.find(':') == std::string::npos ? ip : "[" + ip + "]";
}

static std::string config_text(const std::string& prefix, const std::string& root, const std::string& ip,
                               int port, const std::string& listen_options, const std::string& extra) {
  std::string p = prefix + "/";
  // With daemon and master process off, nginx stays one foreground process that the child-process
  // handle can stop; extra is pasted into the server block as written.
  return "daemon off;\n"
         "master_process off;\n"
         "worker_processes 1;\n"
         "error_log " + p + "error.log info;\n"
         "pid " + p + "nginx.pid;\n"
         "events { worker_connections 256; }\n"
         "http {\n"
         "  access_log " + p + "access.log;\n"
         "  client_body_temp_path " + p + "body;\n"
         "  proxy_temp_path " + p + "proxy;\n"
         "  fastcgi_temp_path " + p + "fastcgi;\n"
         "  uwsgi_temp_path " + p + "uwsgi;\n"
         "  scgi_temp_path " + p + "scgi;\n"
         "  default_type application/octet-stream;\n"
         "  sendfile on;\n"
         "  server {\n"
         "    listen " + bracketed(ip) + ":" + std::to_string(port) + listen_options + ";\n"
         "    root " + root + ";\n"
         "    " + extra + "\n"
         "  }\n"
         "}\n";
}

bool NginxServer::start(const std::string& root, const std::string& extra_server_directives) {
  tls_ = false;
  return start_listening(root, "", extra_server_directives);
}

bool NginxServer::start_tls(const std::string& root, const std::string& cert_file, const std::string& key_file,
                            const std::string& extra_server_directives) {
  tls_ = true;
  // The certificate directives go ahead of the caller's extras in the server block.
  return start_listening(root, " ssl",
                         "ssl_certificate " + cert_file + "; ssl_certificate_key " + key_file + "; " +
                             extra_server_directives);
}

bool NginxServer::start_listening(const std::string& root, const std::string& listen_options,
                                  const std::string& extra_server_directives) {
  // Stopping first frees the port of any earlier start and resets port_.
  stop();
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = pick_free_port(ip_);
    if (port == 0) continue;
    std::string conf = prefix_.file("nginx.conf");
    // A failure to write the configuration or to start the program would repeat on any port, so it
    // ends the attempts at once.
    if (!write_file(conf, config_text(prefix_.path(), root, ip_, port, listen_options, extra_server_directives))) break;
    if (!process_.start({"nginx", "-p", prefix_.path(), "-c", conf, "-e", prefix_.file("error.log")},
                        prefix_.file("stderr.log"))) {
      break;
    }
    // A port found free may be taken before nginx binds it; nginx is then stopped and another port
    // tried, five times at most.
    if (wait_for_port(port, 10000, ip_)) {
      port_ = port;
      return true;
    }
    process_.stop();
  }
  // Both logs are shown because errors from before the configuration is read go to stderr.log.
  ADD_FAILURE() << "nginx did not start; its log:\n"
                << read_file(prefix_.file("error.log")) << read_file(prefix_.file("stderr.log"));
  return false;
}

void NginxServer::stop() {
  process_.stop();
  port_ = 0;
}

std::string NginxServer::host_port() const { return bracketed(ip_) + ":" + std::to_string(port_); }

std::string NginxServer::url(const std::string& path) const {
  return (tls_ ? "https://" : "http://") + host_port() + path;
}

}  // namespace quen_test
