#!/usr/bin/env python3
"""A local RFC 3161 time-stamping service for the signing test: answers every time-stamp
query with a reply that openssl's "ts" command signs with the given TSA certificate and key.
Usage: timestamp_server.py CONFIG PORT_FILE; writes the port it listens on to PORT_FILE."""
import http.server
import subprocess
import sys
import tempfile
import os

config, port_file = sys.argv[1], sys.argv[2]


class TimestampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as folder:
            query_path = os.path.join(folder, "query.tsq")
            reply_path = os.path.join(folder, "reply.tsr")
            with open(query_path, "wb") as file:
                file.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config,
                                   "-queryfile", query_path, "-out", reply_path],
                                  capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply_path, "rb") as file:
                reply = file.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *arguments):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimestampHandler)
with open(port_file + ".part", "w") as file:
    file.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
server.serve_forever()
