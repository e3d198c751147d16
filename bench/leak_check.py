#!/usr/bin/env python3
"""Runs the real gorven under valgrind --leak-check=full through a scripted session: every
kind of definition, three loopback sessions that send text (one closes, one fires #zap), a
log, #write, #writesession and #read, typed lines, then #end. Prints valgrind's summary and
exits non-zero on memory errors or definite/indirect leaks.

    bench/leak_check.py <gorven binary>
"""
import os, pty, select, socket, subprocess, sys, tempfile, time, fcntl, termios, struct

def main():
    gorven = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="gorven-leak-")
    listeners = []
    for _ in range(3):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.listen(4)
        listeners.append(s)
    ports = [s.getsockname()[1] for s in listeners]
    rc = f"""#alias {{k}} {{kill %1}}
#action {{%0 tells you '%1'}} {{reply %0}}
#action {{^You die}} {{#zap}}
#substitute {{%1 arrives}} {{%1 is here}}
#gag {{spam}}
#antisubstitute {{Zed}}
#highlight {{bold}} {{tells}}
#variable {{hp}} {{100}}
#session one 127.0.0.1 {ports[0]}
#session two 127.0.0.1 {ports[1]}
#session three 127.0.0.1 {ports[2]}
#log three.log
#alias {{s3}} {{#showme $hp}}
#action {{%1 hits you}} {{#math {{hp}} {{$hp - 1}}}}
#write all.rc
#writesession three.rc
#read all.rc
#if {{$hp < 200}} {{#showme {{low}}}}
#loop {{1,3}} {{#showme %0}}
#snoop one
#mark
n;s;e;3w
#path
#return
#tickon
#unalias {{s3}}
#unaction {{%1 hits you}}
"""
    with open(os.path.join(work, "leak.rc"), "w") as f:
        f.write(rc)
    log = os.path.join(work, "valgrind.txt")
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ["HOME"] = work + "/"
        os.environ["TERM"] = "xterm-256color"
        os.execvp("valgrind", ["valgrind", "--leak-check=full", "--show-leak-kinds=definite,indirect",
                               "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=9",
                               "--log-file=" + log, gorven, "leak.rc"])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    conns = []
    start = time.time()
    script = [(2.0, "send"), (4.0, "type:k orc\r"), (4.5, "type:#history\r"), (5.0, "close"),
              (6.0, "die"), (7.0, "type:#session\r"), (8.0, "type:#end\r")]
    status = None
    while time.time() - start < 120:
        fds = [master] + listeners + conns
        r, _, _ = select.select(fds, [], [], 0.1)
        for fd in r:
            if fd == master:
                try:
                    os.read(master, 65536)
                except OSError:
                    pass
            elif fd in listeners:
                c, _ = fd.accept()
                conns.append(c)
            else:
                try:
                    if not fd.recv(65536):
                        conns.remove(fd)
                except OSError:
                    conns.remove(fd)
        # The script runs relative to the moment all three sessions are connected.
        if len(conns) == 3 and script and not hasattr(main, "t0"):
            main.t0 = time.time()
        if hasattr(main, "t0") and script and time.time() - main.t0 >= script[0][0]:
            _, step = script.pop(0)
            if step == "send":
                for i, c in enumerate(conns):
                    c.sendall(b"Bob tells you 'hi'\r\nAlice arrives\n\rspam spam\r\nZed arrives\r\n"
                              b"The orc hits you\r\n\xff\xfb\x01prompt> ")
            elif step.startswith("type:"):
                os.write(master, step[5:].encode())
            elif step == "close" and len(conns) >= 2:
                conns[1].close()
                conns.pop(1)
            elif step == "die" and conns:
                conns[-1].sendall(b"You die\r\n")
        done, st = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            status = st
            break
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        print("gorven did not end in time")
        return 1
    text = open(log).read()
    for line in text.splitlines():
        if any(k in line for k in ("ERROR SUMMARY", "definitely lost", "indirectly lost", "possibly lost",
                                   "still reachable", "in use at exit", "Invalid", "uninitialised")):
            print(line)
    code = os.waitstatus_to_exitcode(status)
    print(f"gorven exit status under valgrind: {code}; files written: "
          f"{sorted(n for n in os.listdir(work) if n.endswith(('.rc', '.log')))}")
    return 0 if code == 0 else 1

sys.exit(main())
