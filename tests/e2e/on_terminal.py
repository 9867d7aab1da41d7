"""Runs a program on a pseudo-terminal of its own, as if started from a terminal, and answers
its questions: on_terminal.py LOG PROMPT ANSWER [PROMPT ANSWER ...] -- PROGRAM [ARG...]

Each PROMPT is waited for (30 s at most) in what the program writes on the terminal, then
ANSWER and a line end are typed. Everything the program wrote goes to LOG. Once the answers
are given (or the program has ended before a prompt came) it waits for the program to end and
exits with its exit code (128 + N when killed by signal N); 97 when a prompt never came."""
import os
import pty
import select
import sys
import time


def main():
    args = sys.argv[1:]
    split = args.index("--")
    log_path, pairs, command = args[0], args[1:split], args[split + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    seen = b""
    log = open(log_path, "wb")

    def read_some(timeout):
        nonlocal seen
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        seen += chunk
        log.write(chunk)
        log.flush()
        return True

    for prompt, answer in zip(pairs[0::2], pairs[1::2]):
        deadline = time.time() + 30
        while prompt.encode() not in seen:
            if not read_some(0.1):
                log.write(b"\n[ended before the prompt: " + prompt.encode() + b"]\n")
                break
            if time.time() > deadline:
                log.write(b"\n[no prompt: " + prompt.encode() + b"]\n")
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                sys.exit(97)
        else:
            seen = seen[seen.index(prompt.encode()) + len(prompt):]
            os.write(fd, answer.encode() + b"\n")
            continue
        break
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        read_some(0.1)
    while read_some(0):
        pass
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


main()
