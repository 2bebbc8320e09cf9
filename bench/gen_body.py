#!/usr/bin/env python3
"""Writes a large reply body like a server's list of applications: N objects (default 100,000,
about 40 MB), compact JSON, with nested members, numbers of several shapes, escapes and
non-ASCII text."""
import json
import random
import sys

def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(13)
    apps = []
    for i in range(count):
        name = "app-%06d" % i
        apps.append({
            "name": name,
            "description": "Application <%d> & friends \u00e9t\u00e9 \"quoted\" \\ path" % i,
            "status": rng.choice(["Running", "Deploying", "Created", "WaitingForVersion"]),
            "activeVersion": "v%d" % rng.randint(1, 40),
            "createdAt": "2026-12-%02dT%02d:%02d:%02dZ" % (rng.randint(1, 28), rng.randint(0, 23),
                                                           rng.randint(0, 59), rng.randint(0, 59)),
            "replicas": rng.randint(0, 64),
            "cpu": round(rng.uniform(0, 16), 3),
            "memoryBytes": rng.randint(0, 1 << 40),
            "ratio": rng.random(),
            "enabled": rng.random() < 0.5,
            "owner": None,
            "tags": [rng.choice(["eu", "us", "gpu", "beta", "\u2028x"]) for _ in range(3)],
            "signallingServer": {"customDomainName": name + ".example.com", "port": 443,
                                 "tls": True},
            "endpoints": ["https://%s.vrx.example/" % name, "wss://%s.vrx.example/ws" % name],
        })
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"applications": apps, "count": count}, f, ensure_ascii=False,
                  separators=(",", ":"))

main()
