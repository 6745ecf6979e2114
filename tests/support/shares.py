"""A release folder served over loopback, as a file server serves it to a practice's workstations:
sshd (mounted with sshfs) and smbd (mounted with smbnetfs, a FUSE SMB client: this machine's
kernel may have no CIFS client). Both servers listen on 127.0.0.1 only, inside a network
namespace of the test's own (its own loopback: the standard ports are free there and no other
test sees them), with their configuration, keys and logs in the test's folder; the test starts
and stops them. Each workstation mounts the share itself, in its own mount namespace.

What is missing is named by missing(): the caller then skips, saying why.
"""

import os
import shutil
import signal
import subprocess
import time

SSH_TOOLS = ("sshd", "ssh-keygen", "sshfs", "fusermount3")
SMB_TOOLS = ("smbd", "smbnetfs", "smbpasswd", "fusermount3")
SMB_USER = "root"
SMB_PASSWORD = "loopback-only"


def missing(kind):
    """Why kind ("sshfs" or "smb") cannot be served here, or None."""
    tools = SSH_TOOLS if kind == "sshfs" else SMB_TOOLS
    gone = [t for t in tools if not shutil.which(t) and not os.path.exists("/usr/sbin/" + t)]
    if gone:
        return "missing " + ", ".join(gone)
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse (FUSE is not available)"
    return None


def tool(name):
    return shutil.which(name) or "/usr/sbin/" + name


def wait_port(port, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r = subprocess.run(["bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/%d" % port],
                           capture_output=True)
        if r.returncode == 0:
            return
        time.sleep(0.1)
    raise RuntimeError("nothing listens on 127.0.0.1:%d" % port)


class SshServer:
    """sshd on 127.0.0.1:port serving folder over SFTP to root with a key of its own."""

    def __init__(self, base, port=22):
        self.base = os.path.join(base, "sshd")
        os.makedirs(self.base, mode=0o700)
        self.port = port
        self.key = os.path.join(self.base, "client_key")
        host_key = os.path.join(self.base, "host_key")
        for k in (self.key, host_key):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", k], check=True)
        self.authorized = os.path.join(self.base, "authorized_keys")
        shutil.copy(self.key + ".pub", self.authorized)
        os.chmod(self.authorized, 0o600)
        self.config = os.path.join(self.base, "sshd_config")
        with open(self.config, "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s\nPidFile %s\n"
                    "AuthorizedKeysFile %s\nPermitRootLogin prohibit-password\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                    "StrictModes no\nMaxStartups 200\nMaxSessions 200\n"
                    "Subsystem sftp internal-sftp\n"
                    % (port, host_key, os.path.join(self.base, "sshd.pid"), self.authorized))
        os.makedirs("/run/sshd", exist_ok=True)
        self.proc = subprocess.Popen([tool("sshd"), "-D", "-e", "-f", self.config],
                                     stderr=open(os.path.join(self.base, "sshd.log"), "w"))
        wait_port(port)

    def mount_command(self, folder, mountpoint, read_only=False):
        """The command that mounts folder at mountpoint (run in the workstation's namespace)."""
        opts = ["IdentityFile=" + self.key, "StrictHostKeyChecking=no",
                "UserKnownHostsFile=/dev/null", "port=%d" % self.port, "LogLevel=ERROR"]
        if read_only:
            # The server's own read-only mode: the client is not told, as with a share whose
            # server refuses every write.
            opts.append("sftp_server=/usr/lib/openssh/sftp-server -R")
        return ["sshfs", "root@127.0.0.1:" + folder, mountpoint, "-o", ",".join(opts)]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)


class SmbServer:
    """smbd on 127.0.0.1:445 sharing folder as [release] to root (a password of its own)."""

    def __init__(self, base, folder):
        self.base = os.path.join(base, "smbd")
        for d in ("", "lock", "state", "cache", "private", "pid", "log"):
            os.makedirs(os.path.join(self.base, d), exist_ok=True)
        self.config = os.path.join(self.base, "smb.conf")
        b = self.base
        with open(self.config, "w") as f:
            f.write("[global]\n  interfaces = 127.0.0.1\n  bind interfaces only = yes\n"
                    "  smb ports = 445\n  lock directory = %s/lock\n  state directory = %s/state\n"
                    "  cache directory = %s/cache\n  private dir = %s/private\n"
                    "  pid directory = %s/pid\n  log file = %s/log/%%m.log\n"
                    "  ncalrpc dir = %s/ncalrpc\n"
                    "  disable netbios = yes\n  server role = standalone server\n"
                    "  map to guest = never\n  load printers = no\n  printing = bsd\n"
                    "  printcap name = /dev/null\n  disable spoolss = yes\n"
                    "  store dos attributes = no\n  map archive = yes\n"
                    "[release]\n  path = %s\n  read only = no\n  valid users = %s\n"
                    % (b, b, b, b, b, b, b, folder, SMB_USER))
        subprocess.run(["smbpasswd", "-c", self.config, "-a", "-s", SMB_USER],
                       input="%s\n%s\n" % (SMB_PASSWORD, SMB_PASSWORD), text=True, check=True,
                       capture_output=True)
        self.proc = subprocess.Popen([tool("smbd"), "-F", "-s", self.config,
                                      "--debug-stdout"],
                                     stdout=open(os.path.join(b, "smbd.log"), "w"),
                                     stderr=subprocess.STDOUT)
        wait_port(445)

    def client_home(self, home):
        """A HOME for one workstation's smbnetfs: its configuration with the share's login."""
        smb = os.path.join(home, ".smb")
        os.makedirs(smb, mode=0o700, exist_ok=True)
        with open(os.path.join(smb, "smb.conf"), "w") as f:
            f.write("[global]\n  client min protocol = SMB2\n")
        with open(os.path.join(smb, "smbnetfs.conf"), "w") as f:
            f.write('auth "127.0.0.1" "%s" "%s"\nsmb_query_browsers "false"\n'
                    'show_hidden_hosts "true"\n' % (SMB_USER, SMB_PASSWORD))
        os.chmod(os.path.join(smb, "smbnetfs.conf"), 0o600)
        return home

    def mount_command(self, mountpoint):
        """smbnetfs at mountpoint; the share is mountpoint/127.0.0.1/release."""
        return ["smbnetfs", mountpoint, "-o", "use_libsecret=false"]

    @staticmethod
    def share_path(mountpoint):
        return os.path.join(mountpoint, "127.0.0.1", "release")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
