"""The caller's end of a door's line, read on a thread of its own: shared by the
end-to-end scripts (tests/*/*_e2e.py) that put a caller on a socket."""
import threading


class SocketReader:
    """Reads `sock` until it closes or fails. `raw` holds every byte received; each chunk
    also goes to `on_data`, called with `lock` held, as `raw` is changed."""

    def __init__(self, sock, on_data=None, size=4096):
        self.sock = sock
        self.raw = bytearray()
        self.lock = threading.Lock()
        self._on_data = on_data
        self._size = size
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                data = self.sock.recv(self._size)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.raw += data
                if self._on_data:
                    self._on_data(data)

    def join(self, timeout=None):
        """Waits until the other end closed the socket (or `timeout` seconds went by)."""
        self.thread.join(timeout)

    def is_alive(self):
        """True while the socket is still open at the other end."""
        return self.thread.is_alive()

    def seen(self):
        """A copy of everything received so far."""
        with self.lock:
            return bytes(self.raw)
