#!/usr/bin/perl
# Envía N datagramas UDP hechos a mano (cabecera IP incluida, por un socket
# crudo) hacia DESTINO:PUERTO con el origen que diga cada línea de la
# entrada estándar: así un miembro mete en su túnel paquetes con orígenes
# falsos. Uso: enviar-crudo.pl DESTINO PUERTO < orígenes (uno por línea).
use strict;
use warnings;
use Socket qw(AF_INET AF_INET6 SOCK_RAW inet_pton pack_sockaddr_in pack_sockaddr_in6);

my ($destino, $puerto) = @ARGV;
die "uso: $0 DESTINO PUERTO < orígenes\n" unless defined $puerto;
my $v6 = $destino =~ /:/;
my $familia = $v6 ? AF_INET6 : AF_INET;
my $dst = inet_pton($familia, $destino) or die "destino inválido: $destino\n";
socket(my $s, $familia, SOCK_RAW, 255) or die "socket crudo: $!\n";
my $a = $v6 ? pack_sockaddr_in6(0, $dst) : pack_sockaddr_in(0, $dst);

sub suma {
  my $total = 0;
  $total += $_ for unpack('n*', length($_[0]) % 2 ? $_[0] . "\0" : $_[0]);
  $total = ($total & 0xffff) + ($total >> 16) while $total >> 16;
  return ~$total & 0xffff;
}

my $enviados = 0;
while (my $origen = <STDIN>) {
  chomp $origen;
  my $src = inet_pton($familia, $origen) or die "origen inválido: $origen\n";
  my $datos = "tavro-suplantado";
  my $largo = 8 + length $datos;
  my $udp = pack('nnnn', 40000 + $enviados % 1000, $puerto, $largo, 0) . $datos;
  my $paquete;
  if ($v6) {
    my $suma = suma($src . $dst . pack('NxxxC', $largo, 17) . $udp) || 0xffff;
    substr($udp, 6, 2) = pack('n', $suma);
    $paquete = pack('NnCC', 6 << 28, $largo, 17, 64) . $src . $dst . $udp;
  } else {
    my $cabecera = pack('CCnnnCCn', 0x45, 0, 20 + $largo, $enviados & 0xffff, 0, 64, 17, 0) . $src . $dst;
    substr($cabecera, 10, 2) = pack('n', suma($cabecera));
    $paquete = $cabecera . $udp;
  }
  send($s, $paquete, 0, $a) or die "envío: $!\n";
  $enviados++;
}
print "$enviados\n";
