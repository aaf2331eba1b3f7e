#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 The mendor maintainers
"""mendkit.mendor.update: installs and removes software updates with mendor."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: update
short_description: Install and remove software updates with mendor
version_added: "0.1.0"
description:
  - Runs C(/usr/sbin/mendor) on the managed system, with the connecting user's identity, to
    install (C(mendor add)) or remove (C(mendor remove)) software updates named by their
    update IDs.
  - The connecting user needs what mendor asks for in C(/etc/security/authorizations) on the
    system, the read authorization (for C(mendor list) and C(mendor order)) and the write
    authorization (for the changes); mendor is set-user-ID root, so no privilege escalation
    (C(become)) is needed.
  - Idempotent. Updates already installed (with I(state=present)) or not installed (with
    I(state=absent)), as C(mendor list) shows them, are left alone; when nothing is left to
    do the task reports no change.
  - Updates are installed in the order C(mendor order) gives and removed in the order
    C(mendor remove -q) gives, one run of mendor each. The first update that fails ends the
    task, which fails with mendor's message; the updates before it stay done and those after
    it are not tried, so that a rolling update stops where the trouble began.
options:
  ids:
    description:
      - The update IDs, six digits, a dash and two digits, as C(118800-04).
    type: list
    elements: str
    required: true
  state:
    description:
      - C(present) installs the updates not installed yet; C(absent) removes those installed.
    type: str
    choices: [present, absent]
    default: present
  download:
    description:
      - With I(state=present), have the update service download the updates that are to be
        installed first (C(mendor download)).
    type: bool
    default: false
  directory:
    description:
      - The download directory (mendor's C(-d)), an absolute path, where updates are
        downloaded to and installed from.
      - Without it, mendor's own parameter C(fixwise.download.directory).
    type: path
attributes:
  check_mode:
    support: full
    description:
      - Nothing is downloaded, installed or removed; the task reports what it would do, in
        the order it would do it. Without the updates downloaded yet, the installation order
        is the order given.
  diff_mode:
    support: none
  platform:
    platforms: posix
notes:
  - An update to be removed that other installed updates require is not removed; the task
    fails before it removes anything and names those updates, so that they can be named too.
  - I(reboot_required) is true when the task installed an update and the system then awaits
    a reconfiguration restart (C(/reconfigure) is there). C(mendor reboot) restarts it; the
    role C(mendkit.mendor.rolling_update) does so in a handler.
  - A failed update's ID and mendor's exit status are in I(failed_ids); C(failed) is
    Ansible's own flag.
author:
  - mendor maintainers (@mendkit)
"""

EXAMPLES = r"""
- name: Install a kernel update and what it requires, downloading them first
  mendkit.mendor.update:
    ids: [118800-04, 118100-04]
    download: true
  register: updates

- name: Restart when an update asked for it
  ansible.builtin.command: /usr/sbin/mendor reboot
  when: updates.reboot_required

- name: Install from a directory of one's own
  mendkit.mendor.update:
    ids: [118800-04]
    directory: /srv/updates

- name: Remove an update
  mendkit.mendor.update:
    ids: [118100-04]
    state: absent
"""

RETURN = r"""
installed:
  description: The updates installed, in order (in check mode, those that would be).
  returned: always
  type: list
  elements: str
  sample: [118800-04, 118100-04]
removed:
  description: The updates removed, in order (in check mode, those that would be).
  returned: always
  type: list
  elements: str
  sample: [118100-04]
downloaded:
  description: The updates downloaded before the installation (in check mode, to be).
  returned: always
  type: list
  elements: str
  sample: [118800-04, 118100-04]
failed_ids:
  description: The update that failed, with mendor's exit status.
  returned: always
  type: list
  elements: dict
  contains:
    id:
      description: The update ID.
      type: str
    status:
      description: mendor's exit status for it.
      type: int
  sample: [{id: 118200-02, status: 1}]
reboot_required:
  description: An update installed by the task asked for a reconfiguration restart.
  returned: always
  type: bool
  sample: true
stdout_lines:
  description: What mendor wrote to standard output in the runs that downloaded, ordered,
    installed or removed updates.
  returned: always
  type: list
  elements: str
  sample: [add patch 118800-04, Patch 118800-04 has been successfully installed.]
stderr_lines:
  description: What mendor wrote to standard error in those runs.
  returned: always
  type: list
  elements: str
  sample: []
"""

import os
import re

from ansible.module_utils.basic import AnsibleModule

MENDOR = "/usr/sbin/mendor"
RECONFIGURE_MARKER = "/reconfigure"
UPDATE_ID = re.compile(r"^[0-9]{6}-[0-9]{2}$")


class Mendor(object):
    """The runs of mendor for one task, and what the task reports."""

    def __init__(self, module):
        self.module = module
        self.directory = module.params["directory"]
        self.result = dict(changed=False, installed=[], removed=[], downloaded=[], failed_ids=[],
                           reboot_required=False, stdout_lines=[], stderr_lines=[])

    def run(self, subcommand, ids, options=(), kept=True):
        argv = [MENDOR, subcommand] + list(options)
        if self.directory and subcommand in ("download", "order", "add"):
            argv += ["-d", self.directory]
        for update in ids:
            argv += ["-i", update]
        status, out, err = self.module.run_command(argv)
        if kept:
            self.result["stdout_lines"] += out.splitlines()
            self.result["stderr_lines"] += err.splitlines()
        return status, out, err

    def run_or_fail(self, subcommand, ids, options=(), kept=True):
        status, out, err = self.run(subcommand, ids, options, kept)
        if status != 0:
            self.fail("mendor %s failed (status %d): %s" % (subcommand, status, said(out, err)))
        return ids_of(out)

    def fail(self, message):
        self.note_restart()
        self.module.fail_json(msg=message, **self.result)

    def note_restart(self):
        if self.result["installed"] and not self.module.check_mode:
            self.result["reboot_required"] = os.path.exists(RECONFIGURE_MARKER)

    def installed(self):
        return self.run_or_fail("list", [], kept=False)

    def one_at_a_time(self, subcommand, ids, done):
        """Runs the subcommand for each update in turn, up to the first that fails."""
        for update in ids:
            status, out, err = self.run(subcommand, [update])
            if status != 0:
                self.result["failed_ids"].append(dict(id=update, status=status))
                self.fail("mendor %s -i %s failed (status %d): %s"
                          % (subcommand, update, status, said(out, err)))
            self.result[done].append(update)
            self.result["changed"] = True


def ids_of(text):
    """The update IDs that begin the lines of mendor's listings."""
    words = [line.split()[0] for line in text.splitlines() if line.split()]
    return [word for word in words if UPDATE_ID.match(word)]


def said(out, err):
    """mendor's own words on a failure: its standard error, else its last line of output."""
    lines = err.strip().splitlines() or out.strip().splitlines()[-1:]
    return " ".join(line.strip() for line in lines) or "no message"


def install(mendor, ids):
    installed = mendor.installed()
    wanted = [update for update in ids if update not in installed]
    if not wanted:
        return
    check = mendor.module.check_mode
    if mendor.module.params["download"]:
        if not check:
            mendor.run_or_fail("download", wanted)
        mendor.result["downloaded"] = list(wanted)
        mendor.result["changed"] = True
    status, out, err = mendor.run("order", wanted)
    if status != 0 and not (check and mendor.module.params["download"]):
        mendor.fail("mendor order failed (status %d): %s" % (status, said(out, err)))
    ordered = ids_of(out) if status == 0 else wanted
    if check:
        mendor.result.update(installed=ordered, changed=bool(ordered) or mendor.result["changed"])
        return
    mendor.one_at_a_time("add", ordered, "installed")
    mendor.note_restart()


def remove(mendor, ids):
    installed = mendor.installed()
    present = [update for update in ids if update in installed]
    if not present:
        return
    ordered = mendor.run_or_fail("remove", present, options=["-q"])
    requiring = [update for update in ordered if update not in present]
    if requiring:
        mendor.fail("Not removed: installed updates that were not named require them: %s. "
                    "Name those too to remove them." % ", ".join(requiring))
    if mendor.module.check_mode:
        mendor.result.update(removed=ordered, changed=True)
        return
    mendor.one_at_a_time("remove", ordered, "removed")


def checked_ids(module):
    ids = []
    for update in module.params["ids"]:
        if not UPDATE_ID.match(update):
            module.fail_json(msg="Not an update ID: %r (six digits, a dash and two digits)"
                             % update)
        if update not in ids:
            ids.append(update)
    directory = module.params["directory"]
    if directory is not None and not os.path.isabs(directory):
        module.fail_json(msg="The download directory must be an absolute path, not %r"
                         % directory)
    return ids


def main():
    module = AnsibleModule(
        argument_spec=dict(
            ids=dict(type="list", elements="str", required=True),
            state=dict(type="str", choices=["present", "absent"], default="present"),
            download=dict(type="bool", default=False),
            directory=dict(type="path"),
        ),
        supports_check_mode=True,
    )
    ids = checked_ids(module)
    mendor = Mendor(module)
    if module.params["state"] == "present":
        install(mendor, ids)
    else:
        remove(mendor, ids)
    module.exit_json(**mendor.result)


if __name__ == "__main__":
    main()
