"""Runs pytest cases for ctest, each in a fresh copy of one process that
has pytest and every test module imported already:

    python3 -m harness.runner serve FOLDER    the server, which tools/test starts
    python3 -m harness.runner run ARGS...     one case: pytest ARGS, as ctest runs it

Starting pytest costs a fifth of a second of the processor, which a few
hundred cases on two cores feel. The server imports pytest and collects
every case in FOLDER once, then forks a process for each case that a
client asks for: a fresh copy of that state, so that no case sees what
another did. The client hands it its standard input, output and error,
its working folder and its environment, and exits with the case's exit
code. A client that is ended (ctest's timeout) ends its case. Without a
server (ctest run by hand), the client runs pytest itself.
"""

import json
import os
import signal
import socket
import struct
import sys

# Where the server listens, in the build tree.
SOCKET_NAME = "pytest-runner.sock"


def socket_path():
    build = os.environ.get("MYGAME_BUILD")
    if build is None:
        from harness import paths
        build = paths.build()
    return os.path.join(build, SOCKET_NAME)


def run(arguments):
    """One case: its exit code, from the server, or from pytest run here."""
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        client.connect(socket_path())
    except OSError:
        client.close()
        os.execv(sys.executable, [sys.executable, "-m", "pytest"] + arguments)
    request = json.dumps({"arguments": arguments, "folder": os.getcwd(),
                          "environment": dict(os.environ)}).encode()
    socket.send_fds(client, [struct.pack("!I", len(request)) + request], [0, 1, 2])
    answer = b""
    while len(answer) < 4:
        chunk = client.recv(4 - len(answer))
        if not chunk:
            print("harness.runner: the server ended without the case's exit code",
                  file=sys.stderr)
            return 1
        answer += chunk
    return struct.unpack("!i", answer)[0]


def receive(connection):
    header, fds, _, _ = socket.recv_fds(connection, 4, 3)
    (length,) = struct.unpack("!I", header)
    body = b""
    while len(body) < length:
        chunk = connection.recv(length - len(body))
        if not chunk:
            raise EOFError
        body += chunk
    return json.loads(body), fds


def run_case(request, fds):
    """In the case's own process: the client's outputs, folder and
    environment, then pytest. Never returns."""
    import pytest
    for target, fd in enumerate(fds):
        os.dup2(fd, target)
        os.close(fd)
    os.chdir(request["folder"])
    os.environ.clear()
    os.environ.update(request["environment"])
    sys.argv = ["pytest"] + request["arguments"]
    try:
        code = int(pytest.main(request["arguments"]))
    except SystemExit as ended:
        code = ended.code if isinstance(ended.code, int) else 1
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(code)


def handle(connection):
    """In a process of its own for each client: runs its case, ends the
    case when the client goes, and answers with the exit code."""
    request, fds = receive(connection)
    case = os.fork()
    if case == 0:
        connection.close()
        os.setpgid(0, 0)
        run_case(request, fds)
    for fd in fds:
        os.close(fd)
    ended = os.pidfd_open(case)
    import select
    ready, _, _ = select.select([ended, connection], [], [])
    if ended not in ready:
        # The client went first (ended by ctest): so does its case.
        try:
            os.killpg(case, signal.SIGKILL)
        except ProcessLookupError:
            pass
    _, status = os.waitpid(case, 0)
    code = os.waitstatus_to_exitcode(status)
    try:
        connection.sendall(struct.pack("!i", code if code >= 0 else 128 - code))
    except OSError:
        pass
    os._exit(0)


def serve(folder):
    import pytest
    os.chdir(folder)
    # Every case collected once, quietly: pytest, its plugins and every
    # test module imported here, for each case's copy.
    with open(os.devnull, "w") as quiet:
        saved = os.dup(1)
        os.dup2(quiet.fileno(), 1)
        try:
            pytest.main(["-q", "--co", "."])
        finally:
            # What pytest wrote may still be in Python's buffer, which a
            # pipe (the starter's) does not flush at each line.
            sys.stdout.flush()
            os.dup2(saved, 1)
            os.close(saved)
    path = socket_path()
    if os.path.exists(path):
        os.remove(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(64)
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    # The starter waits for this line.
    print("ready", flush=True)
    while True:
        connection, _ = listener.accept()
        if os.fork() == 0:
            listener.close()
            signal.signal(signal.SIGCHLD, signal.SIG_DFL)
            try:
                handle(connection)
            finally:
                os._exit(1)
        connection.close()


def main(arguments):
    if arguments[:1] == ["serve"] and len(arguments) == 2:
        serve(arguments[1])
        return 0
    if arguments[:1] == ["run"]:
        return run(arguments[1:])
    print("usage: python3 -m harness.runner serve FOLDER | run PYTEST-ARGUMENTS...",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
