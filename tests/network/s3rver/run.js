// Starts s3rver over HTTPS on 127.0.0.1 and a free port for the web share tests.
// usage: node run.js DIRECTORY CERT KEY
// Prints the port; stops when standard input closes, so it never outlives its test.
'use strict';
const fs = require('fs');
const S3rver = require('s3rver');

const [directory, cert, key] = process.argv.slice(2);
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  silent: true,
  directory,
  cert: fs.readFileSync(cert),
  key: fs.readFileSync(key),
});

server.run().then(
  (address) => {
    process.stdout.write(`${address.port}\n`);
    process.stdin.on('data', () => {});
    process.stdin.on('end', () => process.exit(0));
    process.stdin.on('close', () => process.exit(0));
    process.stdin.resume();
  },
  (error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
  },
);
