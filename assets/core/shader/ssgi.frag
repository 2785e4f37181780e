// Screen-space global illumination: "uAAAParams"[1].z cosine-distributed rays around the pixel's normal,
// turned by the noise, marched through the depth pyramid up to "uAAAParams"[1].w view units. A ray that hits
// takes the lit colour there; one that leaves the screen or finds nothing takes the probe and the ambient
// colour. Out: the mean of what the rays brought (irradiance over pi) and the fraction that hit.
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_attr0;
uniform sampler2D u_attr1;
uniform sampler2D u_noise;
uniform samplerCube u_probe;
uniform sampler2D u_depthTex;
uniform vec4 u_depthTexInfos;
uniform vec4 uProjection;
uniform mat4 uMainProjection;
uniform mat4 uMainInvView;
uniform vec4 uAAAParams[3];
uniform vec4 uAmbientColor;

out vec4 o_color;

const int kSteps = 24;

vec3 view_position(vec2 uv, float z) { return vec3((uv * 2.0 - 1.0) * uProjection.xy * z, z); }

// Screen uv and view depth of a view-space point, or a depth of 0 behind the eye.
vec3 project(vec3 p) {
	vec4 clip = uMainProjection * vec4(p, 1.0);
	if (clip.w <= 1e-6)
		return vec3(0.0);
	return vec3(clip.xy / clip.w * 0.5 + 0.5, p.z);
}

// The depth pyramid's (min, max) at uv: a coarse level first, so that open space is crossed in one look.
bool hits(vec3 s) {
	vec2 coarse = textureLod(u_depthTex, s.xy, min(2.0, u_depthTexInfos.w)).xy;
	if (s.z < coarse.x || s.z > coarse.y)
		return false;
	vec2 range = textureLod(u_depthTex, s.xy, 0.0).xy;
	return s.z >= range.x && s.z <= range.y;
}

// The first screen point of the ray that lies within the depth layer, as (uv, 1), or (0, 0, 0).
vec3 trace(vec3 origin, vec3 direction, float distance) {
	for (int i = 1; i <= kSteps; ++i) {
		vec3 s = project(origin + direction * (distance * float(i) / float(kSteps)));
		if (s.z <= 0.0 || any(lessThan(s.xy, vec2(0.0))) || any(greaterThan(s.xy, vec2(1.0))))
			return vec3(0.0);
		if (hits(s))
			return vec3(s.xy, 1.0);
	}
	return vec3(0.0);
}

void main() {
	vec2 size = u_depthTexInfos.xy / exp2(u_depthTexInfos.z);
	vec2 uv = gl_FragCoord.xy / size;
	vec4 attr = texture(u_attr0, uv);
	if (attr.w <= 0.0 || dot(attr.xyz, attr.xyz) < 1e-6) {
		o_color = vec4(0.0);
		return;
	}
	vec3 normal = normalize(attr.xyz);
	// Off the surface a little, so that a ray does not find its own pixel.
	vec3 origin = view_position(uv, attr.w) + normal * 0.01 * attr.w;
	vec3 helper = abs(normal.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
	vec3 tangent = normalize(cross(helper, normal));
	vec3 bitangent = cross(normal, tangent);
	vec4 noise = texelFetch(u_noise, ivec2(gl_FragCoord.xy) % textureSize(u_noise, 0), 0);
	int count = clamp(int(uAAAParams[1].z), 1, 32);
	float distance = max(uAAAParams[1].w, 1e-3);
	vec3 sum = vec3(0.0);
	float hit_count = 0.0;
	for (int i = 0; i < count; ++i) {
		float u = fract((float(i) + noise.r) / float(count));
		float phi = 6.2831853 * fract(float(i) * 0.618034 + noise.g);
		float r = sqrt(u);
		vec3 direction = tangent * (r * cos(phi)) + bitangent * (r * sin(phi)) + normal * sqrt(max(0.0, 1.0 - u));
		vec3 hit = trace(origin, direction, distance);
		if (hit.z > 0.0) {
			sum += max(texture(u_color, hit.xy).rgb, vec3(0.0));
			hit_count += 1.0;
		} else {
			vec3 world = (uMainInvView * vec4(direction, 0.0)).xyz;
			sum += max(texture(u_probe, world).rgb + uAmbientColor.rgb, vec3(0.0));
		}
	}
	o_color = vec4(sum / float(count), hit_count / float(count));
}
