"""Update directories and archives as they sit in a download directory, for the tests of
add and order."""

import io
import zipfile


def pkginfo(patch_id, requires="", obsoletes="", properties=""):
    text = f"QELM_PATCHID={patch_id}\n"
    for key, value in (("QELM_REQUIRES", requires), ("QELM_OBSOLETES", obsoletes),
                       ("QELM_PATCH_PROPERTIES", properties)):
        if value:
            text += f"{key}={value}\n"
    return text


def jar(members):
    """A zip archive of the members (name: text), each stored with mode 644."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        for name, text in members.items():
            member = zipfile.ZipInfo(name)
            member.external_attr = 0o100644 << 16
            z.writestr(member, text)
    return data.getvalue()


def keep_real_unzip(host):
    """Copies the machine's unzip beside the stand-in path; returns the stand-in behaviour
    that runs it, so that calls are recorded and archives still extracted."""
    with open("/usr/bin/unzip", "rb") as f:
        host.write("/usr/bin/unzip.real", f.read(), mode=0o755)
    return {"sh": 'exec /usr/bin/unzip.real "$@"', "exit": None}
