"""Zandrel's GIF library from Python, through its C interface (libzandrel) and ctypes.

    import zandrel
    for width, height, rgba, delay in zandrel.open("in.gif"):
        ...                                   # rgba: width * height * 4 bytes, rows top to bottom
    zandrel.save("out.gif", [(width, height, rgba, 10), ...], loop=0)

Frames come composed: each is the whole logical screen after that frame, disposal applied, with
straight alpha (0 where nothing shows). Delays are in hundredths of a second. On saving, pixels with
alpha below 128 become transparent.

The library is looked for in ZANDREL_LIBRARY (a path), then beside this package, then where the
system keeps libraries.
"""
import ctypes
import ctypes.util
import os
import sys
from typing import Iterable, Iterator, NamedTuple, Optional, Union

__all__ = ["Frame", "Decoder", "ZandrelError", "open", "save", "encode", "version"]

_OK = 0
_ERROR_ARGUMENT = -1


class ZandrelError(Exception):
    """A failure the library reported: code is its status (a negative number), message its text."""

    def __init__(self, code: int, message: str):
        super().__init__(message)
        self.code = code
        self.message = message


class Frame(NamedTuple):
    width: int
    height: int
    rgba: bytes
    delay: int


class _Error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("message", ctypes.c_char * 512)]


def _candidates():
    given = os.environ.get("ZANDREL_LIBRARY")
    if given:
        yield given
        return
    here = os.path.dirname(os.path.abspath(__file__))
    names = ["zandrel.dll", "libzandrel.dll"] if sys.platform == "win32" else ["libzandrel.so.2", "libzandrel.so"]
    for folder in (here, os.path.join(here, "..", "..", "lib"), os.path.join(here, "..", "..", "bin")):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.exists(path):
                yield path
    found = ctypes.util.find_library("zandrel")
    if found:
        yield found


def _load():
    tried = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{path}: {error}")
    raise ImportError("libzandrel not found" + (": " + "; ".join(tried) if tried else
                      " (set ZANDREL_LIBRARY to its path)"))


_lib = _load()
_c = ctypes
_u8p = _c.POINTER(_c.c_uint8)
for _name, _restype, _argtypes in [
    ("zgif_version", _c.c_char_p, []),
    ("zgif_free", None, [_c.c_void_p]),
    ("zgif_decoder_open_memory", _c.c_void_p, [_c.c_void_p, _c.c_size_t, _c.POINTER(_Error)]),
    ("zgif_decoder_open_file", _c.c_void_p, [_c.c_char_p, _c.POINTER(_Error)]),
    ("zgif_decoder_close", None, [_c.c_void_p]),
    ("zgif_decoder_width", _c.c_int, [_c.c_void_p]),
    ("zgif_decoder_height", _c.c_int, [_c.c_void_p]),
    ("zgif_decoder_frame_count", _c.c_int, [_c.c_void_p]),
    ("zgif_decoder_loop_count", _c.c_int, [_c.c_void_p]),
    ("zgif_decoder_set_background", _c.c_int, [_c.c_void_p, _c.c_int]),
    ("zgif_decoder_next_frame", _c.c_int, [_c.c_void_p, _c.c_void_p, _c.c_size_t, _c.POINTER(_c.c_int)]),
    ("zgif_decoder_rewind", _c.c_int, [_c.c_void_p]),
    ("zgif_decoder_error_message", _c.c_char_p, [_c.c_void_p]),
    ("zgif_encoder_open_file", _c.c_void_p, [_c.c_char_p, _c.POINTER(_Error)]),
    ("zgif_encoder_open_memory", _c.c_void_p, [_c.POINTER(_Error)]),
    ("zgif_encoder_set_loop_count", _c.c_int, [_c.c_void_p, _c.c_int]),
    ("zgif_encoder_set_optimize", _c.c_int, [_c.c_void_p, _c.c_int]),
    ("zgif_encoder_set_reduction", _c.c_int, [_c.c_void_p, _c.c_int, _c.c_int, _c.c_int]),
    ("zgif_encoder_add_frame", _c.c_int, [_c.c_void_p, _c.c_void_p, _c.c_int, _c.c_int, _c.c_int]),
    ("zgif_encoder_close", _c.c_int, [_c.c_void_p, _c.POINTER(_Error)]),
    ("zgif_encoder_close_memory", _c.c_int,
     [_c.c_void_p, _c.POINTER(_c.c_void_p), _c.POINTER(_c.c_size_t), _c.POINTER(_Error)]),
    ("zgif_encoder_discard", None, [_c.c_void_p]),
    ("zgif_encoder_error_message", _c.c_char_p, [_c.c_void_p]),
]:
    _function = getattr(_lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes


def version() -> str:
    """The version of the library loaded, "MAJOR.MINOR"."""
    return _lib.zgif_version().decode()


def _raise(error: _Error):
    raise ZandrelError(error.code, error.message.decode("utf-8", "replace"))


def _path(path) -> bytes:
    return os.fsencode(os.fspath(path))


class Decoder:
    """The composed frames of one GIF, read whole when the decoder is made. Iterating starts from
    the first frame each time."""

    def __init__(self, source: Union[str, bytes, bytearray, memoryview, "os.PathLike[str]"],
                 background: bool = False):
        self._handle = None
        error = _Error()
        if isinstance(source, (bytes, bytearray, memoryview)):
            data = bytes(source)
            handle = _lib.zgif_decoder_open_memory(data, len(data), ctypes.byref(error))
        else:
            handle = _lib.zgif_decoder_open_file(_path(source), ctypes.byref(error))
        if not handle:
            _raise(error)
        self._handle = handle
        self.width = _lib.zgif_decoder_width(handle)
        self.height = _lib.zgif_decoder_height(handle)
        self.frame_count = _lib.zgif_decoder_frame_count(handle)
        # 0 loops without end; -1: the file has no loop block and plays once.
        self.loop_count = _lib.zgif_decoder_loop_count(handle)
        if background:
            self._check(_lib.zgif_decoder_set_background(handle, 1))

    def _check(self, status: int) -> int:
        if status < 0:
            raise ZandrelError(status, _lib.zgif_decoder_error_message(self._handle).decode("utf-8", "replace"))
        return status

    def __len__(self) -> int:
        return self.frame_count

    def __iter__(self) -> Iterator[Frame]:
        if not self._handle:
            raise ValueError("the decoder is closed")
        self._check(_lib.zgif_decoder_rewind(self._handle))
        size = self.width * self.height * 4
        while True:
            buffer = ctypes.create_string_buffer(max(size, 1))
            delay = ctypes.c_int(0)
            if not self._check(_lib.zgif_decoder_next_frame(self._handle, buffer, size, ctypes.byref(delay))):
                return
            yield Frame(self.width, self.height, buffer.raw[:size], delay.value)

    def close(self):
        if self._handle:
            _lib.zgif_decoder_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()


def open(source, background: bool = False) -> Decoder:  # noqa: A001 (the module's own open, as PIL.Image.open)
    """A decoder of a GIF file (a path) or of GIF data (bytes). With background, the area no frame
    covers shows the file's background colour instead of being transparent."""
    return Decoder(source, background)


def _encoder_with(handle, frames: Iterable, loop: Optional[int], optimize: bool, method: Optional[int],
                  dither: int, bits: int):
    def check(status):
        if status < 0:
            message = _lib.zgif_encoder_error_message(handle).decode("utf-8", "replace")
            _lib.zgif_encoder_discard(handle)
            raise ZandrelError(status, message)

    check(_lib.zgif_encoder_set_loop_count(handle, -1 if loop is None else loop))
    check(_lib.zgif_encoder_set_optimize(handle, 1 if optimize else 0))
    check(_lib.zgif_encoder_set_reduction(handle, -1 if method is None else method, dither, bits))
    for frame in frames:
        width, height, rgba, delay = frame
        data = bytes(rgba)
        if len(data) != width * height * 4:
            _lib.zgif_encoder_discard(handle)
            raise ZandrelError(_ERROR_ARGUMENT, f"a frame of {width} x {height} needs {width * height * 4} bytes, "
                                                f"not {len(data)}")
        check(_lib.zgif_encoder_add_frame(handle, data, width, height, delay))


def save(path, frames: Iterable, loop: Optional[int] = 0, optimize: bool = True, method: Optional[int] = None,
         dither: int = 0, bits: int = 8) -> None:
    """Writes frames, each (width, height, rgba, delay), as an animated GIF. loop 0 loops without
    end, None plays once; method None keeps a frame's colours exactly when they fit one table and
    reduces others to 256 octree colours (the numbers are those of zgif_encoder_set_reduction).
    A failure leaves any earlier file at path as it was."""
    error = _Error()
    handle = _lib.zgif_encoder_open_file(_path(path), ctypes.byref(error))
    if not handle:
        _raise(error)
    _encoder_with(handle, frames, loop, optimize, method, dither, bits)
    if _lib.zgif_encoder_close(handle, ctypes.byref(error)) != _OK:
        _raise(error)


def encode(frames: Iterable, loop: Optional[int] = 0, optimize: bool = True, method: Optional[int] = None,
           dither: int = 0, bits: int = 8) -> bytes:
    """The GIF that save would write, as bytes."""
    error = _Error()
    handle = _lib.zgif_encoder_open_memory(ctypes.byref(error))
    if not handle:
        _raise(error)
    _encoder_with(handle, frames, loop, optimize, method, dither, bits)
    data = ctypes.c_void_p()
    size = ctypes.c_size_t()
    if _lib.zgif_encoder_close_memory(handle, ctypes.byref(data), ctypes.byref(size), ctypes.byref(error)) != _OK:
        _raise(error)
    try:
        return ctypes.string_at(data, size.value)
    finally:
        _lib.zgif_free(data)
